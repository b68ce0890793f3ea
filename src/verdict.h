#ifndef CASEGEN_VERDICT_H_
#define CASEGEN_VERDICT_H_

// What --run calls the end of a solution's run, and the limits it runs
// under: below the command line, which takes them as options.

#include <cstdint>
#include <string>

namespace casegen {

enum class Verdict {
  kAccepted,      // AC
  kWrongAnswer,   // WA
  kTimeLimit,     // TLE: past the processor time, or the wall-clock limit
  kMemoryLimit,   // MLE: resident (Windows: committed) memory past the limit
  kOutputLimit,   // OLE: output past its limit
  kRuntimeError,  // RE: a signal, an exception or an exit status not 0
};

// "AC", "WA", "TLE", "MLE", "OLE", "RE".
const char* VerdictName(Verdict verdict);
// The inverse of VerdictName.
bool ParseVerdict(const std::string& name, Verdict* verdict);

// The defaults, and what a run of a solution on one case may use.
inline constexpr std::int64_t kDefaultTimeLimitMs = 2000;
inline constexpr std::int64_t kMostTimeLimitMs = 3600 * 1000;
inline constexpr std::uint64_t kDefaultMemoryMiB = 1024;
inline constexpr std::uint64_t kMostMemoryMiB = std::uint64_t{1} << 20;
// The wall-clock limit, in time limits: a solution that waits (sleeps,
// reads a terminal) is killed there.
inline constexpr int kWallLimitFactor = 3;
// The output a solution may write to a case. An answer is a line.
inline constexpr std::uint64_t kOutputLimitBytes = std::uint64_t{64} << 20;

}  // namespace casegen

#endif  // CASEGEN_VERDICT_H_
