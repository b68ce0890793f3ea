// casegen: reads a parameter stream on standard input and writes one pair of
// case files, .N.in and .N.out, per case into the current directory (or
// the one given with -C).

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "case_file.h"
#include "generator.h"
#include "options.h"
#include "params.h"
#include "status.h"

namespace {

// Exit statuses: 1 when standard input or a case file failed, 2 when the
// parameter stream or the command line is malformed.
int ExitStatus(const casegen::Status& status) {
  switch (status.kind()) {
    case casegen::Status::Kind::kOk:
      return 0;
    case casegen::Status::Kind::kIoError:
      return 1;
    case casegen::Status::Kind::kBadParams:
      return 2;
  }
  return 1;
}

void PrintError(const casegen::Status& status) {
  std::fprintf(stderr, "casegen: %s\n", status.message().c_str());
}

// --verbose: the seed, then a line for each case written.
class VerboseReport : public casegen::RunObserver {
 public:
  void SeedTaken(std::uint32_t seed) override {
    std::fprintf(stderr, "casegen: seed %" PRIu32 "\n", seed);
  }
  void CaseWritten(std::int64_t case_number, const casegen::CaseParams& params,
                   std::int64_t answer) override {
    const std::int64_t values = std::max<std::int64_t>(params.count, 0);
    std::fprintf(stderr,
                 "casegen: case %" PRId64 ": %" PRId64
                 " value%s, answer %" PRId64 "\n",
                 case_number, values, values == 1 ? "" : "s", answer);
  }
};

}  // namespace

int main(int argc, char** argv) {
  casegen::Options options;
  casegen::Status status = casegen::ParseOptions(argc, argv, &options);
  if (!status.ok()) {
    PrintError(status);
    std::fprintf(stderr, "Try 'casegen --help'.\n");
    return ExitStatus(status);
  }
  switch (options.action) {
    case casegen::Options::Action::kHelp:
      std::fputs(casegen::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case casegen::Options::Action::kVersion:
      std::printf("%s\n", casegen::VersionText().c_str());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case casegen::Options::Action::kRun:
      break;
  }

  casegen::PrepareProcess();
  if (options.directory) status = casegen::EnterDirectory(*options.directory);
  if (status.ok()) {
    VerboseReport report;
    casegen::RunOptions run;
    run.seed = options.seed;
    if (options.verbose) run.observer = &report;
    casegen::ParamReader reader(stdin);
    status = casegen::GenerateCases(reader, run);
  }
  if (!status.ok()) PrintError(status);
  return ExitStatus(status);
}
