#ifndef CASEGEN_OPTIONS_H_
#define CASEGEN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export_layout.h"
#include "status.h"

namespace casegen {

// What the command line asks for. With no arguments: a plain run in the
// current directory, seeded from the clock.
struct Options {
  enum class Action {
    kRun,
    kCheck,
    kReport,
    kAnswer,
    kExport,
    kPlan,
    kVerify,
    kHelp,
    kVersion
  };
  Action action = Action::kRun;
  std::vector<std::string> files;              // --answer's operands
  ExportLayout layout = ExportLayout::kPlain;  // --export's layout
  std::string export_dir;                      // --export's operand
  std::vector<std::int64_t> samples;           // --samples
  std::optional<std::int64_t> first;           // --first
  std::optional<std::uint32_t> seed;           // --seed
  std::optional<std::string> directory;        // --directory
  std::string plan;                            // --plan's file
  std::vector<std::int64_t> only;              // --only
  bool verbose = false;                        // --verbose
  bool clean = false;                          // --clean
  // --jobs as given, 0 to kMostPairsAtOnce (jobs.h): the cases a run
  // writes, or --check, --report and --export read, at once; 0 for one a
  // processor, which the process setup (process.h) settles.
  int jobs = 1;
};

// Parses argv[1..argc) with getopt_long. A bad argument (an unknown or
// ambiguous option, an operand, an option without its value or with one
// it does not take, a seed that is not a whole number from 0 to
// 4294967295, --check or --answer with an option of a run, an operand
// without --answer) is a kBadParams status
// whose message names it. Reads nothing else and touches no file.
[[nodiscard]] Status ParseOptions(int argc, char** argv, Options* options);

// The --help text, ending in a line end.
std::string UsageText();

// The --version text in the GNU form: "casegen X.Y.Z", the copyright, the
// licence and the warranty, ending in a line end.
std::string VersionText();

}  // namespace casegen

#endif  // CASEGEN_OPTIONS_H_
