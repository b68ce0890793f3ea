#include "placement.h"

#include <algorithm>

#include "platform.h"

namespace casegen {

ThreadPlacement::ThreadPlacement() : order_(platform::GivenProcessors()) {
  if (order_.size() < 2) {
    order_.clear();
    return;
  }
  // The maker keeps its processor to itself until every other has a
  // thread.
  const auto maker =
      std::find(order_.begin(), order_.end(), platform::CurrentProcessor());
  if (maker != order_.end()) {
    std::rotate(order_.begin(), maker + 1, order_.end());
  }
}

void ThreadPlacement::Place() {
  if (order_.empty()) return;
  const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
  platform::KeepThreadOn(order_[k % order_.size()]);
}

}  // namespace casegen
