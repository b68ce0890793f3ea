// casegen: reads a parameter stream on standard input and writes one pair of
// case files, .N.in and .N.out, per case into the current directory (or
// the one given with -C); with --check, checks the pairs already there.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "add.h"
#include "answer.h"
#include "check.h"
#include "cpu.h"
#include "export.h"
#include "generator.h"
#include "html_report.h"
#include "manifest.h"
#include "names.h"
#include "options.h"
#include "params.h"
#include "plan.h"
#include "platform.h"
#include "report.h"
#include "run.h"
#include "setup.h"
#include "status.h"
#include "step_cost.h"
#include "text.h"
#include "time_limit.h"

using casegen::Plural;

namespace {

// Exit statuses: 1 when standard input or a case file failed (or, with
// --check, a pair does not hold), 2 when the parameter stream or the
// command line is malformed.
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

// The width of the progress line shown on standard error, which the next
// line covers; 0 where none is shown.
std::size_t progress_width = 0;

void ClearProgress() {
  if (progress_width == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress_width), "");
  progress_width = 0;
}

void PrintLine(const std::string& line) {
  ClearProgress();
  std::fprintf(stderr, "casegen: %s\n", line.c_str());
}

// A long run's progress, where standard error is a terminal: one line,
// written over itself, after the first second and then at most ten times
// a second; cleared before any other line and at the end.
class Progress {
 public:
  Progress()
      : shown_(casegen::platform::IsTerminal(stderr)),
        start_(Clock::now()),
        last_(start_) {}
  ~Progress() { ClearProgress(); }

  void Show(const std::string& text) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) ||
        (progress_width != 0 && now - last_ < std::chrono::milliseconds(100))) {
      return;
    }
    last_ = now;
    const std::string line = "casegen: " + text;
    const std::size_t pad =
        progress_width > line.size() ? progress_width - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    progress_width = std::max(progress_width, line.size());
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_, last_;
};

// A size for a person: bytes, kB or MB (powers of ten), one decimal.
std::string ShownSize(std::uint64_t bytes) {
  char text[64];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%" PRIu64 " byte%s", bytes,
                  bytes == 1 ? "" : "s");
  } else if (bytes < 1000000) {
    std::snprintf(text, sizeof text, "%.1f kB",
                  static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB",
                  static_cast<double>(bytes) / 1e6);
  }
  return text;
}

// Warnings always; with --verbose, the seed, a line for each case written,
// what --clean removed and a last line summing the run.
class RunReport : public casegen::RunObserver {
 public:
  RunReport(bool verbose, casegen::CpuLevel level, Progress* progress = nullptr)
      : verbose_(verbose), level_(level), progress_(progress) {}

  void SeedTaken(std::uint32_t seed) override {
    if (verbose_) PrintLine("seed " + std::to_string(seed));
  }
  void CaseWritten(std::int64_t case_number, const casegen::CaseParams& params,
                   const casegen::WrittenCase& written) override {
    ++cases_;
    bytes_ += written.bytes;
    if (progress_) progress_->Show(Plural(cases_, "case") + " written");
    if (!verbose_) return;
    const std::int64_t values = std::max<std::int64_t>(params.count, 0);
    PrintLine("case " + std::to_string(case_number) + ": " +
              Plural(values, "value") + ", raw count " +
              std::to_string(written.stretches) + ", answer " +
              std::to_string(written.answer));
  }
  void Warning(const std::string& message) override {
    PrintLine("warning: " + message);
  }
  void Cleaned(std::int64_t files) override {
    if (verbose_) {
      PrintLine("removed " + Plural(files, "case file") +
                " left from an earlier run");
    }
  }
  void Summary() const {
    if (verbose_) {
      PrintLine(Plural(cases_, "case") + ", " + ShownSize(bytes_) +
                ", processor level " + casegen::CpuLevelName(level_));
    }
  }

 private:
  bool verbose_;
  casegen::CpuLevel level_;
  Progress* progress_;
  std::int64_t cases_ = 0;
  std::uint64_t bytes_ = 0;
};

// --check: a line per problem and a warning per input that is another's;
// with --verbose, a line per case that holds and a summary.
class CheckReport : public casegen::CheckObserver {
 public:
  explicit CheckReport(bool verbose) : verbose_(verbose) {}

  void Problem(const std::string& message) override { PrintLine(message); }
  void SameInput(std::int64_t case_number, std::int64_t same_as) override {
    PrintLine("warning: " + casegen::SameInputLine(case_number, same_as));
  }
  void Holds(std::int64_t case_number, std::int64_t values,
             std::int64_t answer) override {
    if (verbose_) {
      PrintLine("case " + std::to_string(case_number) + ": holds (" +
                Plural(values, "value") + ", answer " + std::to_string(answer) +
                ")");
    }
  }

 private:
  bool verbose_;
};

// Standard output, flushed: a failed write of --help or --version is an
// error (exit 1), as the GNU tools have it.
int FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  PrintLine(std::string("write error: ") + std::strerror(errno));
  return 1;
}

int Check(bool verbose, int jobs) {
  CheckReport report(verbose);
  casegen::CheckSummary summary;
  casegen::Status status = casegen::CheckCaseFiles(&report, &summary, jobs);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  if (summary.cases == 0) {
    PrintLine("no case files to check");
    return 1;
  }
  if (verbose) {
    PrintLine(Plural(summary.cases, "case") + " checked, " +
              (summary.problems == 0 ? std::string("every pair holds")
                                     : Plural(summary.problems, "problem")));
  }
  return summary.problems == 0 ? 0 : 1;
}

// --html's page written; false, with the error printed, where it is not.
bool WritePage(const casegen::Options& options, const casegen::Process& process,
               const std::string& page) {
  const casegen::Status status = casegen::WriteHtmlFile(
      process.html_path, casegen::Escaped(options.html), page);
  if (!status.ok()) PrintLine(status.message());
  return status.ok();
}

// The constraints --report and --export hold the set to: the command
// line's where it gives a range option, else those the set's manifest
// declares. *source, for --verbose, says which and where from; empty where
// neither declares any. False where the manifest could not be read (told).
bool SetConstraints(const casegen::Options& options,
                    casegen::Constraints* constraints, std::string* source) {
  *constraints = options.constraints;
  std::string from = "the command line";
  if (!options.constraints_given) {
    bool declared = false;
    const casegen::Status status =
        casegen::ReadManifestConstraints(&declared, constraints);
    if (!status.ok()) {
      PrintLine(status.message());
      return false;
    }
    from = declared ? casegen::ShownName(casegen::kManifestName) : "";
    constraints->declared_in = from;
  }
  source->clear();
  if (!from.empty()) {
    *source = "constraints count=" + casegen::RangeText(constraints->count) +
              " value=" + casegen::RangeText(constraints->value) +
              " limit=" + casegen::RangeText(constraints->limit) + ", from " +
              from;
  }
  return true;
}

// --report: --check's lines, then the table on standard output and a
// warning for each mistake that no case catches and each declared bound
// that none reaches; with --html, the page; with --verbose, the
// constraints' source where any are declared and a last line naming the
// processor level; the status is --check's.
int Report(const casegen::Options& options, const casegen::Process& process) {
  const bool verbose = options.verbose;
  const bool timed = options.timed;
  casegen::Constraints constraints;
  std::string source;
  if (!SetConstraints(options, &constraints, &source)) return 1;
  CheckReport report(false);
  casegen::CheckSummary summary;
  std::string table;
  std::vector<std::string> warnings;
  // Measured before the report's threads start, which would disturb it.
  casegen::StepCosts costs;
  if (timed &&
      (!casegen::MeasureStepCost(casegen::Mistake::kQuadratic,
                                 &costs.quadratic) ||
       !casegen::MeasureStepCost(casegen::Mistake::kBrute, &costs.brute))) {
    PrintLine(
        "cannot time the steps of quadratic and brute: the clock did "
        "not move");
    return 1;
  }
  casegen::ReportFindings findings;
  const std::vector<casegen::Group> groups = casegen::GroupsOfSet(&warnings);
  casegen::Status status =
      casegen::ReportCases(&report, &summary, &table, &warnings, process.jobs,
                           timed ? &costs : nullptr, constraints, groups,
                           options.html.empty() ? nullptr : &findings);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  if (summary.cases == 0) {
    PrintLine("no case files to report on");
    return 1;
  }
  std::fputs(table.c_str(), stdout);
  for (const std::string& warning : warnings) PrintLine("warning: " + warning);
  if (!options.html.empty()) {
    const std::string heading =
        "The set in " + (options.directory
                             ? casegen::Escaped(*options.directory)
                             : std::string("the current directory"));
    if (!WritePage(options, process,
                   casegen::ReportPage(findings, warnings, heading))) {
      return 1;
    }
  }
  if (verbose && timed) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "a step on this machine: quadratic %.3g ns fitting, %.3g ns "
                  "not; brute %.3g ns fitting, %.3g ns a left end's last",
                  costs.quadratic.fitting * 1e9, costs.quadratic.other * 1e9,
                  costs.brute.fitting * 1e9, costs.brute.other * 1e9);
    PrintLine(line);
  }
  if (verbose && !source.empty()) PrintLine(source);
  if (verbose) {
    PrintLine(Plural(summary.cases, "case") + " reported, processor level " +
              casegen::CpuLevelName(process.level));
  }
  const int written = FinishOutput();
  return summary.problems == 0 ? written : 1;
}

// --answer: one answer and a line end on standard output for each case
// read; one line on standard error for each file that is not one.
int Answer(const std::vector<std::string>& files) {
  const std::vector<std::string> inputs =
      files.empty() ? std::vector<std::string>{"-"} : files;
  int status = 0;
  for (const std::string& name : inputs) {
    const bool standard = name == "-";
    const std::string shown =
        standard ? "standard input" : casegen::Escaped(name);
    std::FILE* in = standard ? stdin : std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
      PrintLine("cannot open " + shown + ": " + std::strerror(errno));
      status = 1;
      continue;
    }
    const casegen::HandMadeAnswer answer = casegen::AnswerHandMadeCase(in);
    if (!standard) std::fclose(in);
    switch (answer.kind) {
      case casegen::HandMadeAnswer::Kind::kAnswer:
        std::printf("%" PRId64 "\n", answer.answer);
        break;
      case casegen::HandMadeAnswer::Kind::kMalformed:
        PrintLine(shown + ":" + std::to_string(answer.line) + ": " +
                  answer.reason);
        status = 1;
        break;
      case casegen::HandMadeAnswer::Kind::kReadError:
        PrintLine("cannot read " + shown + ": " + answer.reason);
        status = 1;
        break;
    }
  }
  const int written = FinishOutput();
  return status != 0 ? status : written;
}

// --add: one line for each FILE that is not a case, and then nothing is
// written; with --verbose, a line for each case added.
int Add(const casegen::Options& options, const casegen::Process& process) {
  std::vector<casegen::HandMadeFile> cases;
  std::vector<std::string> problems;
  casegen::ReadHandMadeFiles(options.files, process.add_paths, &cases,
                             &problems);
  for (const std::string& problem : problems) PrintLine(problem);
  if (!problems.empty()) return 1;
  casegen::AddOptions adding;
  adding.at = options.at;
  adding.replace = options.replace;
  adding.sync = options.sync;
  std::int64_t first = 0;
  std::vector<std::string> warnings;
  const casegen::Status status =
      casegen::AddCases(cases, adding, &first, &warnings);
  for (const std::string& warning : warnings) PrintLine("warning: " + warning);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  if (options.verbose) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      PrintLine("case " + std::to_string(first + static_cast<std::int64_t>(k)) +
                ": " + cases[k].shown + ", " +
                Plural(static_cast<std::int64_t>(cases[k].read.values.size()),
                       "value") +
                ", answer " + std::to_string(cases[k].answer));
    }
  }
  return 0;
}

// --export: --check's lines where the set does not hold; with --verbose, a
// last line on what was written.
int Export(const casegen::Options& options, const casegen::Process& process) {
  casegen::ExportOptions exporting;
  exporting.layout = options.layout;
  exporting.shown = options.export_dir;
  exporting.target = process.export_target;
  exporting.samples = options.samples;
  exporting.jobs = process.jobs;
  exporting.sync = options.sync;
  exporting.package = options.package;
  std::vector<std::string> warnings;
  exporting.warnings = &warnings;
  std::string source;
  if (!SetConstraints(options, &exporting.constraints, &source)) return 1;
  if (options.first) exporting.first = *options.first;
  if (options.time_limit_auto) {
    // An interrupt kills the reference's run with all it started.
    casegen::PrepareRunProcess();
    casegen::ReferenceTiming timing;
    timing.command = options.reference;
    timing.directory = options.start_directory;
    timing.memory_mib = static_cast<std::uint64_t>(options.package.memory_mib);
    casegen::TimedLimit limit;
    casegen::Status timed =
        casegen::TimeTheReference(timing, &limit, &warnings);
    for (const std::string& warning : warnings) {
      PrintLine("warning: " + warning);
    }
    warnings.clear();
    if (!timed.ok()) {
      PrintLine(timed.message());
      return ExitStatus(timed);
    }
    if (options.verbose) PrintLine(casegen::TimedLimitLine(limit));
    exporting.package.time_limit_ms = limit.limit_ms;
    exporting.package.time_multipliers = true;
  }
  CheckReport report(false);
  std::int64_t exported = 0;
  casegen::Status status = casegen::ExportCases(exporting, &report, &exported);
  for (const std::string& warning : warnings) PrintLine(warning);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  if (options.verbose && !source.empty()) PrintLine(source);
  if (options.verbose) {
    PrintLine("exported " + Plural(exported, "case") + " into " +
              casegen::Escaped(options.export_dir));
  }
  return 0;
}

// A run: the cases of the parameter stream on standard input written; with
// --verbose, RunReport's lines.
int Run(const casegen::Options& options, const casegen::Process& process) {
  RunReport report(options.verbose, process.level);
  casegen::RunOptions run;
  run.seed = options.seed;
  run.clean = options.clean;
  if (options.start) run.start = *options.start;
  run.observer = &report;
  run.jobs = process.jobs;
  run.sync = options.sync;
  casegen::ParamReader reader(stdin);
  const casegen::Status status = casegen::GenerateCases(reader, run);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  report.Summary();
  return 0;
}

// --run: warnings and errors on standard error, the table on standard
// output; exit 0 where every solution got the verdict it should.
int RunSolutions(const casegen::Options& options,
                 const casegen::Process& process) {
  casegen::RunSettings settings;
  settings.directory = options.start_directory;
  settings.time_limit_ms = options.time_limit_ms;
  settings.memory_mib = options.memory_mib;
  settings.jobs = process.jobs;
  casegen::Status status;
  if (options.run_list) {
    status = casegen::ReadSolutionList(
        *options.run_list, options.start_directory, &settings.solutions);
  } else {
    settings.solutions.push_back({options.command, options.expect});
  }
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  if (settings.jobs > 1) {
    PrintLine("warning: -j " + std::to_string(settings.jobs) + " runs " +
              std::to_string(settings.jobs) +
              " solutions at once: their times are noisier than one at a "
              "time");
  }
  casegen::RunResults results;
  std::vector<std::string> warnings;
  {
    Progress progress;
    settings.progress = [&progress](std::size_t done, std::size_t total) {
      progress.Show(std::to_string(done) + " of " + std::to_string(total) +
                    " runs done");
    };
    status = casegen::RunSolutions(settings, &results, &warnings);
    settings.progress = nullptr;
  }
  for (const std::string& warning : warnings) PrintLine("warning: " + warning);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  std::fputs(casegen::RunTable(settings, results).c_str(), stdout);
  if (!options.html.empty() &&
      !WritePage(options, process, casegen::RunPage(settings, results))) {
    return 1;
  }
  const int written = FinishOutput();
  if (written != 0) return written;
  return casegen::AllAsExpected(settings, results) ? 0 : 1;
}

// --plan: the plan's cases and manifest written; with --verbose,
// RunReport's lines. The plan is read and checked whole, from the
// directory the process started in, before anything is written.
int MakePlan(const casegen::Options& options, const casegen::Plan& plan,
             const casegen::Process& process) {
  Progress progress;
  RunReport report(options.verbose, process.level, &progress);
  casegen::PlanRunOptions making;
  making.only = options.only;
  if (options.start) making.first = *options.start;
  making.jobs = process.jobs;
  making.sync = options.sync;
  making.observer = &report;
  const casegen::Status status = casegen::MakePlannedSet(plan, making);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  report.Summary();
  return 0;
}

// --verify: a line for each case that differs from what its plan line
// makes; with --verbose, a summary.
int Verify(const casegen::Options& options) {
  std::vector<std::string> differences;
  std::int64_t cases = 0;
  const casegen::Status status =
      casegen::VerifyPlannedSet(options.only, &differences, &cases);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  for (const std::string& line : differences) PrintLine(line);
  if (options.verbose) {
    PrintLine(Plural(cases, "case") + " verified, " +
              (differences.empty()
                   ? std::string("every one the same")
                   : Plural(static_cast<std::int64_t>(differences.size()),
                            "difference")));
  }
  return differences.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  casegen::Options options;
  casegen::Status status = casegen::ParseOptions(argc, argv, &options);
  if (!status.ok()) {
    PrintLine(status.message());
    std::fprintf(stderr, "Try 'casegen --help'.\n");
    return ExitStatus(status);
  }
  switch (options.action) {
    case casegen::Options::Action::kHelp:
      std::fputs(casegen::UsageText().c_str(), stdout);
      return FinishOutput();
    case casegen::Options::Action::kVersion:
      std::fputs(casegen::VersionText().c_str(), stdout);
      return FinishOutput();
    default:
      break;
  }
  casegen::Plan plan;
  if (options.action == casegen::Options::Action::kPlan) {
    std::string text;
    status = casegen::ReadPlanFile(options.plan, &text);
    if (status.ok()) {
      status = casegen::ParsePlan(text,
                                  options.plan == "-"
                                      ? "standard input"
                                      : casegen::Escaped(options.plan),
                                  &plan);
    }
    if (!status.ok()) {
      PrintLine(status.message());
      return ExitStatus(status);
    }
  }
  casegen::Process process;
  status = casegen::SetUpProcess(options, &process);
  if (!status.ok()) {
    PrintLine(status.message());
    return ExitStatus(status);
  }
  switch (options.action) {
    case casegen::Options::Action::kCheck:
      return Check(options.verbose, process.jobs);
    case casegen::Options::Action::kReport:
      return Report(options, process);
    case casegen::Options::Action::kAnswer:
      return Answer(options.files);
    case casegen::Options::Action::kExport:
      return Export(options, process);
    case casegen::Options::Action::kRunSolutions:
      return RunSolutions(options, process);
    case casegen::Options::Action::kAdd:
      return Add(options, process);
    case casegen::Options::Action::kRun:
      return Run(options, process);
    case casegen::Options::Action::kPlan:
      return MakePlan(options, plan, process);
    case casegen::Options::Action::kVerify:
      return Verify(options);
    case casegen::Options::Action::kHelp:
    case casegen::Options::Action::kVersion:
      break;  // shown above
  }
  return 0;
}
