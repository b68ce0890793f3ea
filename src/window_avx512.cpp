// The AVX-512 finder of the window: eight values a compare. Matches the
// plain loop of StretchWindow (window.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_BEGIN_AVX512_CODE

CASEGEN_AVX512_TARGET std::int64_t FindFittingAvx512(const std::int64_t* values,
                                                     std::int64_t from,
                                                     std::int64_t end,
                                                     std::uint64_t limit) {
  const __m512i lv = _mm512_set1_epi64(static_cast<long long>(limit));
  std::int64_t j = from;
  for (; j + 8 <= end; j += 8) {
    const __mmask8 fits =
        _mm512_cmple_epu64_mask(_mm512_loadu_si512(values + j), lv);
    if (fits != 0) return j + __builtin_ctz(fits);
  }
  for (; j < end; ++j) {
    if (static_cast<std::uint64_t>(values[j]) <= limit) break;
  }
  return j;
}

CASEGEN_END_AVX512_CODE

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
