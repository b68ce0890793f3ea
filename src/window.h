#ifndef CASEGEN_WINDOW_H_
#define CASEGEN_WINDOW_H_

#include <cstdint>

namespace casegen {

inline constexpr std::int64_t kAnswerModulus = 1000000007;

// Counts the non-empty contiguous stretches of values[0..count) whose sum is
// at most `limit`, modulo kAnswerModulus, exactly for every limit and every
// value the generator makes. Precondition: every value is at least 1 and at
// most 2^62, so no stretch of a non-negative limit overflows the window sum.
std::int64_t CountStretches(const std::int64_t* values, std::int64_t count,
                            std::int64_t limit);

}  // namespace casegen

#endif  // CASEGEN_WINDOW_H_
