#ifndef CASEGEN_OPTIONS_H_
#define CASEGEN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "status.h"

namespace casegen {

// What the command line asks for. With no arguments: a plain run in the
// current directory, seeded from the clock.
struct Options {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  std::optional<std::uint32_t> seed;     // --seed
  std::optional<std::string> directory;  // --directory
  bool verbose = false;                  // --verbose
};

// Parses argv[1..argc) with getopt_long. A bad argument (an unknown
// option, an operand, an option without its value, a seed that is not a
// whole number from 0 to 4294967295) is a kBadParams status whose message
// names it. Reads nothing else and touches no file.
[[nodiscard]] Status ParseOptions(int argc, char** argv, Options* options);

// The --help text, ending in a line end.
std::string UsageText();

// The --version line, "casegen X.Y.Z", without a line end.
std::string VersionText();

// Makes `directory` the current directory, where the case files go.
[[nodiscard]] Status EnterDirectory(const std::string& directory);

}  // namespace casegen

#endif  // CASEGEN_OPTIONS_H_
