#include "running_count.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "params.h"

namespace casegen {

void ValueSums::Add(const std::int64_t* values, std::int64_t count) {
  static_assert(kMaxCount <= (std::int64_t{1} << 32), "the halves' sums fit");
  // Two of each a step, so that no comparison waits on the one before.
  std::int64_t smallest[2] = {smallest_, smallest_};
  std::int64_t largest[2] = {largest_, largest_};
  std::int64_t j = 0;
  for (; j + 2 <= count; j += 2) {
    for (int k = 0; k < 2; ++k) {
      const std::int64_t value = values[j + k];
      smallest[k] = std::min(smallest[k], value);
      largest[k] = std::max(largest[k], value);
      low_ += static_cast<std::uint64_t>(value) & 0xffffffffu;
      high_ += static_cast<std::uint64_t>(value) >> 32;
    }
  }
  for (; j < count; ++j) {
    const std::int64_t value = values[j];
    smallest[0] = std::min(smallest[0], value);
    largest[0] = std::max(largest[0], value);
    low_ += static_cast<std::uint64_t>(value) & 0xffffffffu;
    high_ += static_cast<std::uint64_t>(value) >> 32;
  }
  smallest_ = std::min(smallest[0], smallest[1]);
  largest_ = std::max(largest[0], largest[1]);
  // Apart, so that the loop above keeps its several values a step.
  if (!lengths_wanted_) return;
  for (j = 0; j < count; ++j) {
    ++lengths_[j & 3]
              [64 - __builtin_clzll(static_cast<std::uint64_t>(values[j]) | 1)];
  }
}

void ValueSums::Into(ValueTally* tally) const {
  tally->smallest = largest_ > 0 ? smallest_ : 0;
  tally->largest = largest_;
  tally->total = (static_cast<unsigned __int128>(high_) << 32) + low_;
  for (std::size_t k = 0; k < tally->lengths.size(); ++k) {
    tally->lengths[k] =
        lengths_[0][k] + lengths_[1][k] + lengths_[2][k] + lengths_[3][k];
  }
}

bool RunningCount::Take(std::int64_t n, std::int64_t largest) {
  assert(n >= 0 && n <= space());
  if (tally_) sums_.Add(next(), n);
  if (all_fit_) {
    // The total is at most the limit before each value is added, and each
    // value is below 2^63: no sum wraps.
    for (std::int64_t j = 0; j < n; ++j) {
      total_ += static_cast<std::uint64_t>(room_[j]);
      if (total_ > static_cast<std::uint64_t>(limit_)) return false;
    }
    taken_ += n;
    return true;
  }
  if (n == 0) return true;
  if (!window_) {
    declared_ = largest <= StretchWindow::kRankLargest
                    ? StretchWindow::kRankLargest
                    : INT64_MAX;
    window_.emplace(MakeWindow(limit_, largest));
    if (tally_ && limit_ >= 1) below_.emplace(MakeWindow(limit_ - 1, largest));
  }
  if (largest > declared_) return false;
  window_->Extend(room_, used_, used_ + n);
  if (below_) below_->Extend(room_, used_, used_ + n);
  used_ += n;
  taken_ += n;
  std::int64_t from = window_->first_needed();
  if (below_) from = std::min(from, below_->first_needed());
  if (from > 0) {
    std::memmove(room_, room_ + from,
                 static_cast<std::size_t>(used_ - from) * sizeof *room_);
    window_->Shift(from);
    if (below_) below_->Shift(from);
    used_ -= from;
    slid_ = true;
  }
  if (used_ <= room_values_ / 2) return true;
  // No value has left the window: all of them fit within the limit
  // together, and so does every stretch of them.
  if (slid_) return false;
  all_fit_ = true;
  for (std::int64_t j = 0; j < used_; ++j) {
    total_ += static_cast<std::uint64_t>(room_[j]);
  }
  used_ = 0;
  window_.reset();
  below_.reset();
  return true;
}

ValueTally RunningCount::tally() const {
  assert(tally_);
  ValueTally tally;
  sums_.Into(&tally);
  if (all_fit_) {
    // Values of 1 or more: a stretch that sums to the limit itself is all
    // of them, and only while their total is the limit.
    tally.below = stretches() - (total_ == static_cast<std::uint64_t>(limit_));
  } else if (below_) {
    tally.below = below_->stretches();
  }
  return tally;
}

}  // namespace casegen
