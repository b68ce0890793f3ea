#include "placement.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

// x86-64 Linux only: under qemu-aarch64, which runs the Arm build's tests,
// a started thread never runs.
#if defined(__linux__) && defined(__x86_64__)
#define CASEGEN_PLACEMENT_TESTS 1
#include <sched.h>
#endif

namespace casegen {
namespace {

#ifdef CASEGEN_PLACEMENT_TESTS

// The processors a thread may run on.
std::set<int> AllowedHere() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::set<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) allowed.insert(cpu);
  }
  return allowed;
}

void Allow(const std::set<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : processors) CPU_SET(cpu, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// What each of `threads` threads may run on once placed, in a maker
// allowed on `given` alone.
std::vector<std::set<int>> PlacedThreads(const std::set<int>& given,
                                         int threads) {
  const std::set<int> before = AllowedHere();
  std::vector<std::set<int>> placed(static_cast<std::size_t>(threads));
  std::thread maker([&] {
    Allow(given);
    ThreadPlacement placement;
    std::vector<std::thread> started;
    for (auto& allowed : placed) {
      started.emplace_back([&placement, &allowed] {
        placement.Place();
        allowed = AllowedHere();
      });
    }
    for (std::thread& thread : started) thread.join();
  });
  maker.join();
  EXPECT_EQ(AllowedHere(), before);
  return placed;
}

// Two processors the test may use, where it has two.
bool TwoProcessors(std::set<int>* two) {
  const std::set<int> allowed = AllowedHere();
  if (allowed.size() < 2) return false;
  auto it = allowed.begin();
  two->insert(*it++);
  two->insert(*it);
  return true;
}

TEST(ThreadPlacementTest, EachThreadOnOneProcessorOfTheSetInTurn) {
  std::set<int> given;
  if (!TwoProcessors(&given)) GTEST_SKIP() << "one processor here";
  const auto placed = PlacedThreads(given, 3);
  std::multiset<int> taken;
  for (const std::set<int>& allowed : placed) {
    ASSERT_EQ(allowed.size(), 1u);
    ASSERT_EQ(given.count(*allowed.begin()), 1u) << *allowed.begin();
    taken.insert(*allowed.begin());
  }
  // Three threads over two processors: one has two, the other one.
  for (int cpu : given) EXPECT_GE(taken.count(cpu), 1u) << cpu;
}

TEST(ThreadPlacementTest, ThreadsOfAOneProcessorSetAreLeftAlone) {
  std::set<int> two;
  if (!TwoProcessors(&two)) GTEST_SKIP() << "one processor here";
  const std::set<int> one = {*two.begin()};
  for (const std::set<int>& allowed : PlacedThreads(one, 2)) {
    EXPECT_EQ(allowed, one);
  }
}

#endif  // CASEGEN_PLACEMENT_TESTS

}  // namespace
}  // namespace casegen
