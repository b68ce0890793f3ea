#ifndef CASEGEN_CASE_STREAM_H_
#define CASEGEN_CASE_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "digits.h"
#include "kernels.h"
#include "rng.h"
#include "window.h"

namespace casegen {

// One case's values, a block at a time: each block is drawn into the value
// table, formatted with a blank after each value and taken into the window
// count while it is in the cache, by the kernels of one processor level
// (kernels.h); with the portable draws, values below 10^4 are formatted as
// they are drawn, while still in a register. The same values, text and
// count as DrawValues, WriteValues and CountStretches over the whole case,
// at every level.
class CaseStream {
 public:
  // The most bytes Next's word and vector stores write past the end of
  // the text it returns.
  static constexpr std::size_t kStoreOverhang =
      kVectorStoreOverhang > digits::kRoom ? kVectorStoreOverhang
                                           : digits::kRoom;

  // The values at the table's start that a case fills first: where the
  // window's values and the next run fit in them, they move back to the
  // start before the run, so that a case whose windows are short touches
  // no more of the table (2 MiB: one huge page).
  static constexpr std::int64_t kSlideValues = std::int64_t{1} << 18;

  // Precondition: bound != 0 or count <= 0; `table` has room for count
  // values, or, where AllFit, for the most values one call of Next takes.
  // `slide_values` (at least 1) is kSlideValues but in tests.
  CaseStream(std::int64_t bound, std::int64_t limit, std::int64_t count,
             std::int64_t* table, const Kernels& kernels = ActiveKernels(),
             std::int64_t slide_values = kSlideValues);

  // Whether every stretch of `count` values of `bound` fits `limit`: the
  // count then needs no window, and no value is read again once its text
  // is written, so each call of Next draws over the table's start.
  static bool AllFit(std::int64_t bound, std::int64_t limit,
                     std::int64_t count);

  // How much of the table a case fills first, fed at most `most_per_call`
  // values a call of Next: where every stretch fits, all it ever touches;
  // elsewhere it reaches further only where a window grows longer than the
  // room kSlideValues leaves.
  static std::int64_t TableValues(std::int64_t bound, std::int64_t limit,
                                  std::int64_t count,
                                  std::int64_t most_per_call);

  // Draws, stores and formats the next n values (n at most what is left)
  // at `out`, and returns the end of their text. Precondition: `out` has
  // room for n * value_room() + kStoreOverhang bytes.
  char* Next(Rng& rng, std::int64_t n, char* out);

  // The most bytes of text one value of this case takes, its blank
  // included: every value is at most the bound's magnitude.
  std::size_t value_room() const {
    return static_cast<std::size_t>(digits::CountDigits(magnitude_)) + 1;
  }

  std::int64_t remaining() const { return count_ - next_; }

  // The count of stretches of the values so far, exact.
  std::uint64_t stretches() const;
  // stretches() modulo 1,000,000,007.
  std::int64_t answer() const;

 private:
  // Draws n values, every one below 10^4, into values[0..n) one at a
  // time and formats each from `cells` in the same loop; returns the
  // text's end.
  char* DrawShortOneByOne(Rng& rng, std::int64_t* values, std::int64_t n,
                          const std::uint64_t* cells, char* out);

  const Kernels& kernels_;
  std::uint64_t magnitude_;
  std::int64_t count_;
  std::int64_t* table_;
  std::int64_t next_ = 0;  // the index of the next value
  StretchWindow window_;
  bool all_fit_;  // every stretch fits the limit: no window is kept
  std::int64_t slide_values_;
  std::int64_t offset_ = 0;  // the index of the value at table_[0]
};

}  // namespace casegen

#endif  // CASEGEN_CASE_STREAM_H_
