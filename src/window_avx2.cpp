// The AVX2 finder of the window: four values a compare. Matches the plain
// loop of StretchWindow (window.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_AVX2_TARGET std::int64_t FindFittingAvx2(const std::int64_t* values,
                                                 std::int64_t from,
                                                 std::int64_t end,
                                                 std::uint64_t limit) {
  assert(from <= end);
  // Values are below 2^63 and so is the limit (it comes from a signed
  // one): the signed compare is the unsigned one.
  assert(limit < (std::uint64_t{1} << 63));
  const __m256i lv = _mm256_set1_epi64x(static_cast<long long>(limit));
  std::int64_t j = from;
  for (; j + 4 <= end; j += 4) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + j));
    const unsigned above = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(v, lv))));
    if (above != 0xF) return j + __builtin_ctz(~above);
  }
  for (; j < end; ++j) {
    if (static_cast<std::uint64_t>(values[j]) <= limit) break;
  }
  return j;
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
