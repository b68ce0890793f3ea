#ifndef CASEGEN_TESTS_CASE_VALUES_H_
#define CASEGEN_TESTS_CASE_VALUES_H_

// Cases for the reading tests: random values, their text as casegen writes
// it, and the count the obvious slow way.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace casegen {

// The exact count the obvious way: each left end extended until the
// first stretch that does not fit (every value is at least 1).
inline std::uint64_t SlowCount(const std::vector<std::int64_t>& values,
                               std::int64_t limit) {
  std::uint64_t count = 0;
  for (std::size_t left = 0; left < values.size(); ++left) {
    std::uint64_t sum = 0;  // at most the limit plus one value: no wrap
    for (std::size_t right = left; right < values.size(); ++right) {
      sum += static_cast<std::uint64_t>(values[right]);
      if (limit < 0 || sum > static_cast<std::uint64_t>(limit)) break;
      ++count;
    }
  }
  return count;
}

// The input file casegen writes for `values` and `limit`.
inline std::string InputText(const std::vector<std::int64_t>& values,
                             std::int64_t limit) {
  std::string text =
      std::to_string(values.size()) + " " + std::to_string(limit) + "\n";
  for (std::int64_t value : values) text += std::to_string(value) + " ";
  return text;
}

// n values from 1 to `bound`.
inline std::vector<std::int64_t> Uniform(std::mt19937_64& random, std::size_t n,
                                         std::int64_t bound) {
  std::vector<std::int64_t> values(n);
  for (std::int64_t& value : values) {
    value = 1 + static_cast<std::int64_t>(random() %
                                          static_cast<std::uint64_t>(bound));
  }
  return values;
}

}  // namespace casegen

#endif  // CASEGEN_TESTS_CASE_VALUES_H_
