#ifndef CASEGEN_PLACEMENT_H_
#define CASEGEN_PLACEMENT_H_

// Where the threads of a mode run: each on a processor of its own.

#include <atomic>
#include <cstddef>
#include <vector>

namespace casegen {

// Spreads the threads that one thread starts over the processors the
// process was given, never outside them: a thread started by a busy one
// otherwise stays on its maker's processor (as Linux keeps it), and two
// threads share one. Made by the maker before it starts them; each thread
// calls Place() once at its start. The reading threads take it, each
// busy on its own cases; not the writers of a run, which wait on each
// other's turns: placed, they measured slower.
class ThreadPlacement {
 public:
  ThreadPlacement();
  ThreadPlacement(const ThreadPlacement&) = delete;
  ThreadPlacement& operator=(const ThreadPlacement&) = delete;

  // Keeps the calling thread on the next processor in turn, the maker's
  // own last, round again where there are more threads than processors.
  // Nothing where the process has one processor or the system does not
  // tell which.
  void Place();

 private:
  std::vector<int> order_;  // the processors in the order handed out
  std::atomic<std::size_t> next_{0};
};

}  // namespace casegen

#endif  // CASEGEN_PLACEMENT_H_
