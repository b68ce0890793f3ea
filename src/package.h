#ifndef CASEGEN_PACKAGE_H_
#define CASEGEN_PACKAGE_H_

// What turns an exported set into a package its judge imports as it
// stands: one description of the problem, and each layout's files
// (metadata, statement, solutions) written from it.

#include <cstdint>
#include <string>
#include <vector>

#include "constraints.h"
#include "export_layout.h"
#include "groups.h"
#include "invalid_inputs.h"
#include "mistakes.h"
#include "plan_generator.h"
#include "status.h"

namespace casegen {

// The short name a package takes: 1 to 64 of [a-z0-9], which every
// layout's judge accepts as a directory and a task name.
bool IsPackageName(const std::string& name);

// --time-limit's SECONDS: a decimal from 0.001 to 3600 with up to three
// places; false for anything else.
bool ParseTimeLimit(const std::string& text, std::int64_t* milliseconds);

// --memory-limit's MIB: a whole number from 16 to 65536.
bool ParseMemoryLimit(const std::string& text, std::int64_t* mebibytes);

// A program placed in the package, and the verdict it gets.
struct PlacedSolution {
  // kRejected: some verdict other than accepted, as a program that reads
  // past its array gets (a crash, or a wrong answer where the memory past
  // it happens to be mapped).
  enum class Kind { kAccepted, kWrongAnswer, kRejected, kTimeLimit };
  std::string stem;  // "main", or the mistake's name
  Kind kind;
  bool c;  // C where true, else C++17
  std::string source;
};

// The one description every layout's files are written from.
struct ProblemDescription {
  PackageOptions options;
  std::int64_t cases = 0;             // the cases exported
  std::int64_t first = 1;             // the exported number of case 1
  std::vector<std::int64_t> samples;  // as the source numbers them
  std::string uuid;                   // derived from the set
  // What the statement declares, by default what casegen itself writes.
  Constraints constraints;
  // The samples' input and answer, where short enough to print; in the
  // order of `samples`.
  struct Example {
    std::string input;
    std::string answer;
  };
  std::vector<Example> examples;
  std::vector<PlacedSolution> solutions;  // main first
  // The set's manifest, and the cases its plan makes, in case order
  // (PlannedTestsOfSet); empty where the set has none.
  std::string manifest;
  std::vector<PlannedTest> planned;
  // The cases in their groups, where the set declares any: a scoring
  // problem whose tests are those of GroupedTests.
  const GroupedSet* grouped = nullptr;
  // What the validator must reject, where the layout tests it so.
  std::vector<InvalidInput> invalid_inputs;
};

// A file of the package, its path inside the export.
struct PackageFile {
  std::string path;
  std::string text;
};

// A name-based UUID (RFC 9562, version 8) from a SHA-256 digest, in its
// usual text form.
std::string UuidOf(const unsigned char sha256[32]);

// The reference solution: a standalone C++17 program.
const char* ReferenceProgram();

// The wrong programs to place: each mistake some case catches, as
// caught[m][k] says of case k+1, with the verdict it then gets, where it
// gets it beyond doubt; a time-out only where the steps, steps[m][k], pass
// kStepsBeyondDoubt for each second of the limit. The rest go to *left,
// each as its name and why.
inline constexpr std::uint64_t kStepsBeyondDoubt = 20000000000;
std::vector<PlacedSolution> PlacedSolutions(
    const std::vector<std::vector<bool>>& caught,
    const std::vector<std::vector<std::uint64_t>>& steps,
    std::int64_t time_limit_ms, std::vector<std::string>* left);

// Every file `layout` carries besides the cases, as text; the PDF
// statement of cms apart (StatementPdf).
std::vector<PackageFile> PackageFiles(ExportLayout layout,
                                      const ProblemDescription& problem);

// The statement as a PDF, for cms; an error where this build has no PDF
// library or the system cannot load it.
[[nodiscard]] Status StatementPdf(const ProblemDescription& problem,
                                  std::string* pdf);

}  // namespace casegen

#endif  // CASEGEN_PACKAGE_H_
