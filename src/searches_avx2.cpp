// The AVX2 searches: kSearchBlock right ends searched side by side, four a
// register, each step's probes gathered at once, every search taking the
// block's most steps (see kSearchBlock). Matches CountBySearchesPortable
// (searches.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "searches.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_AVX2_TARGET std::uint64_t CountBySearchesAvx2(
    const std::int64_t* prefix, std::size_t n, std::int64_t limit) {
  assert(limit >= 0);
  constexpr std::size_t kLanes = 4;
  constexpr std::size_t kRegisters = kSearchBlock / kLanes;
  const __m256i lim = _mm256_set1_epi64x(limit);
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lane = _mm256_set_epi64x(3, 2, 1, 0);
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSearchBlock <= n; first += kSearchBlock) {
    __m256i lo[kRegisters], hi[kRegisters], end[kRegisters];
    for (std::size_t k = 0; k < kRegisters; ++k) {
      lo[k] = zero;
      hi[k] = _mm256_add_epi64(
          _mm256_set1_epi64x(static_cast<long long>(first + kLanes * k + 1)),
          lane);
      end[k] = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(prefix + first + kLanes * k));
    }
    // A search over r + 1 places takes at most bit_width(r + 1) steps.
    const int steps = 64 - __builtin_clzll(first + kSearchBlock);
    for (int step = 0; step < steps; ++step) {
      for (std::size_t k = 0; k < kRegisters; ++k) {
        const __m256i mid = _mm256_add_epi64(
            lo[k], _mm256_srli_epi64(_mm256_sub_epi64(hi[k], lo[k]), 1));
        // p[mid] is prefix[mid - 1]; p[0] = 0 is not read.
        const __m256i p = _mm256_mask_i64gather_epi64(
            zero, reinterpret_cast<const long long*>(prefix),
            _mm256_sub_epi64(mid, one),
            _mm256_xor_si256(_mm256_cmpeq_epi64(mid, zero),
                             _mm256_set1_epi64x(-1)),
            8);
        const __m256i above =
            _mm256_cmpgt_epi64(_mm256_sub_epi64(end[k], p), lim);
        lo[k] = _mm256_blendv_epi8(lo[k], _mm256_add_epi64(mid, one), above);
        hi[k] = _mm256_blendv_epi8(mid, hi[k], above);
      }
    }
    __m256i stops = zero;
    for (const __m256i& at : lo) stops = _mm256_add_epi64(stops, at);
    alignas(32) std::uint64_t lanes[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), stops);
    count +=
        BlockRightEnds(first) - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
