// The AVX-512 searches: kSearchBlock right ends searched side by side,
// eight a register, each step's probes gathered at once, every search
// taking the block's most steps (see kSearchBlock). Matches
// CountBySearchesPortable (searches.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "searches.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_BEGIN_AVX512_CODE

CASEGEN_AVX512_TARGET std::uint64_t CountBySearchesAvx512(
    const std::int64_t* prefix, std::size_t n, std::int64_t limit) {
  assert(limit >= 0);
  constexpr std::size_t kLanes = 8;
  constexpr std::size_t kRegisters = kSearchBlock / kLanes;
  const __m512i lim = _mm512_set1_epi64(limit);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSearchBlock <= n; first += kSearchBlock) {
    __m512i lo[kRegisters], hi[kRegisters], end[kRegisters];
    for (std::size_t k = 0; k < kRegisters; ++k) {
      lo[k] = zero;
      hi[k] = _mm512_add_epi64(
          _mm512_set1_epi64(static_cast<long long>(first + kLanes * k + 1)),
          lane);
      end[k] = _mm512_loadu_si512(prefix + first + kLanes * k);
    }
    // A search over r + 1 places takes at most bit_width(r + 1) steps.
    const int steps = 64 - __builtin_clzll(first + kSearchBlock);
    for (int step = 0; step < steps; ++step) {
      for (std::size_t k = 0; k < kRegisters; ++k) {
        const __m512i mid = _mm512_add_epi64(
            lo[k], _mm512_srli_epi64(_mm512_sub_epi64(hi[k], lo[k]), 1));
        // p[mid] is prefix[mid - 1]; p[0] = 0 is not read.
        const __m512i p = _mm512_mask_i64gather_epi64(
            zero, _mm512_cmpneq_epi64_mask(mid, zero),
            _mm512_sub_epi64(mid, one), prefix, 8);
        const __mmask8 above =
            _mm512_cmpgt_epi64_mask(_mm512_sub_epi64(end[k], p), lim);
        lo[k] = _mm512_mask_add_epi64(lo[k], above, mid, one);
        hi[k] = _mm512_mask_mov_epi64(hi[k], ~above, mid);
      }
    }
    __m512i stops = zero;
    for (const __m512i& at : lo) stops = _mm512_add_epi64(stops, at);
    count += BlockRightEnds(first) -
             static_cast<std::uint64_t>(_mm512_reduce_add_epi64(stops));
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

CASEGEN_END_AVX512_CODE

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
