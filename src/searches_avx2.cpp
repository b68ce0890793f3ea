// The AVX2 searches: kSearchBlock right ends searched side by side, eight
// a register on the top 32 bits of each prefix sum, each step's probes
// gathered at once, every search taking the block's most steps (see
// kSearchBlock). Matches CountBySearchesPortable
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
  assert(n < (std::size_t{1} << 31));
  // Not a whole block (nor, where n is 0, perhaps a table).
  if (n < kSearchBlock) return CountBySearchesFrom(prefix, 0, n, limit);
  constexpr std::size_t kLanes = 8;
  constexpr std::size_t kRegisters = kSearchBlock / kLanes;
  // A difference's top word is that of end's minus that of p, or one less
  // where the bottom words borrow. The difference is above the limit
  // where its top word, read as signed, is above the limit's, and not
  // where it is below: the two candidates decide it unless the top words'
  // difference is the limit's, one more, or the least signed word (whose
  // candidate one less is the greatest). Only those probes are redone in
  // 64 bits.
  const auto limit_top = static_cast<int>(limit >> 32);
  const __m256i top = _mm256_set1_epi32(limit_top);
  const __m256i top_next = _mm256_set1_epi32(
      static_cast<int>(static_cast<std::uint32_t>(limit_top) + 1));
  const __m256i least = _mm256_set1_epi32(INT32_MIN);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  // The top words of the table: the odd words, little-endian.
  const int* tops = reinterpret_cast<const int*>(prefix) + 1;
  const std::uint64_t low = static_cast<std::uint64_t>(limit) + 1;
  const std::uint64_t width = static_cast<std::uint64_t>(INT64_MAX) - low + 1;
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSearchBlock <= n; first += kSearchBlock) {
    __m256i lo[kRegisters], hi[kRegisters], end[kRegisters];
    for (std::size_t k = 0; k < kRegisters; ++k) {
      const __m256i right = _mm256_add_epi32(
          _mm256_set1_epi32(static_cast<int>(first + kLanes * k)), lane);
      lo[k] = zero;
      hi[k] = _mm256_add_epi32(right, one);
      end[k] = _mm256_i32gather_epi32(tops, right, 8);
    }
    // A search over r + 1 places takes at most bit_width(r + 1) steps.
    const int steps = 64 - __builtin_clzll(first + kSearchBlock);
    for (int step = 0; step < steps; ++step) {
      for (std::size_t k = 0; k < kRegisters; ++k) {
        const __m256i mid = _mm256_add_epi32(
            lo[k], _mm256_srli_epi32(_mm256_sub_epi32(hi[k], lo[k]), 1));
        // p[mid] is prefix[mid - 1]; p[0] = 0 is not read.
        const __m256i p = _mm256_mask_i32gather_epi32(
            zero, tops, _mm256_sub_epi32(mid, one),
            _mm256_xor_si256(_mm256_cmpeq_epi32(mid, zero),
                             _mm256_set1_epi32(-1)),
            8);
        const __m256i gap = _mm256_sub_epi32(end[k], p);
        __m256i above = _mm256_cmpgt_epi32(gap, top);
        const __m256i undecided =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(gap, top),
                                            _mm256_cmpeq_epi32(gap, top_next)),
                            _mm256_cmpeq_epi32(gap, least));
        auto redo = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(undecided)));
        if (redo != 0) {
          alignas(32) std::uint32_t mids[kLanes];
          alignas(32) std::int32_t exact[kLanes];
          _mm256_store_si256(reinterpret_cast<__m256i*>(mids), mid);
          _mm256_store_si256(reinterpret_cast<__m256i*>(exact), above);
          for (; redo != 0; redo &= redo - 1) {
            const auto j = static_cast<std::size_t>(__builtin_ctz(redo));
            const std::size_t m = mids[j];
            const std::uint64_t from =
                m == 0 ? 0 : static_cast<std::uint64_t>(prefix[m - 1]);
            const auto to =
                static_cast<std::uint64_t>(prefix[first + kLanes * k + j]);
            exact[j] = to - from - low < width ? -1 : 0;
          }
          above = _mm256_load_si256(reinterpret_cast<const __m256i*>(exact));
        }
        lo[k] = _mm256_blendv_epi8(lo[k], _mm256_add_epi32(mid, one), above);
        hi[k] = _mm256_blendv_epi8(mid, hi[k], above);
      }
    }
    // Each lane's stop, at most n, summed in 64 bits.
    __m256i stops = _mm256_setzero_si256();
    for (const __m256i& at : lo) {
      stops = _mm256_add_epi64(
          stops, _mm256_add_epi64(
                     _mm256_cvtepu32_epi64(_mm256_castsi256_si128(at)),
                     _mm256_cvtepu32_epi64(_mm256_extracti128_si256(at, 1))));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), stops);
    count +=
        BlockRightEnds(first) - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
