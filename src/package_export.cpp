/*
 * Turns case files already exported into a temporary directory into a judge's package.
 * WritePackage lists the case files, reads them back for the UUID and the printed samples, and
 * gathers groups, caught mistakes and invalid inputs into one ProblemDescription; the remaining
 * files are written from that. The path list it fills, relative to the temporary directory, is in
 * the form ZipIntoPlace takes to build an archive. RefusedPackage rules out numberings and zip
 * targets that cannot work, and reads only the options and the target's state. The plain layout
 * takes a short way out, with just its manifest added to the cases.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export.h"
#include "export_file.h"
#include "groups.h"
#include "manifest.h"
#include "package.h"
#include "platform.h"
#include "report.h"
#include "sys_status.h"
#include "text.h"
#include "zip_archive.h"

namespace casegen {
namespace {

using platform::SysError;

// A sample is printed in a statement only up to this size.
constexpr std::uint64_t kLongestExample = 2048;
// ReadBack takes a file in pieces of 64 KiB, so hashing a large case never holds the whole file in
// memory.
constexpr std::size_t kHashBlock = 1 << 16;

// Reads a file the export has just written, whole (`whole`) or to
// *hash. The standard library's streams serve: the file is the export's
// own, so none of the case reader's guards (links, a growing file) apply.
Status ReadBack(const std::string& path, const std::string& shown,
                platform::Sha256* hash, std::string* whole,
                std::uint64_t largest, bool* too_large) {
  // Binary mode keeps the bytes as they were written; a text-mode stream may translate line ends
  // on some platforms, which would change both hash and length.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return Status::IoError("cannot read " + shown + ": " +
                           std::strerror(errno));
  }
  std::vector<char> block(kHashBlock);
  std::uint64_t read = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    read += got;
    if (hash != nullptr) hash->Add(block.data(), got);
    if (whole != nullptr) {
      // The check comes before the append, so *whole never grows past `largest`. With a limit of
      // 2048, a file of 2048 bytes is kept, while one of 2049 sets *too_large and adds nothing.
      // That outcome still returns an OK status, so a caller learns of it only from the flag.
      // Without `whole`, neither `largest` nor `too_large` is touched, and a null flag will do.
      if (read > largest) {
        *too_large = true;
        break;
      }
      whole->append(block.data(), got);
    }
    // A short read means the end or an error, told apart below. A file of exactly 65536 bytes
    // fills the first block and ends on a second read of 0 bytes.
    if (got < block.size()) break;
  }
  // The error flag has to be fetched before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return Status::IoError("cannot read " + shown);
  return Status();
}

// The plain layout's copy of the set's manifest, where it has one.
Status CarryPlainManifest(const ExportOptions& options, const std::string& temp,
                          const std::string& temp_shown,
                          std::vector<std::string>* paths) {
  // Only the planned tests and the manifest are filled in; all other fields keep their defaults,
  // so the plain layout's files can draw on nothing else.
  ProblemDescription problem;
  Status status = PlannedTestsOfSet(&problem.planned, &problem.manifest);
  if (!status.ok()) return status;
  for (const PackageFile& file : PackageFiles(ExportLayout::kPlain, problem)) {
    status =
        WriteExportFile(temp + "/" + file.path, temp_shown + "/" + file.path,
                        file.text, options.sync);
    if (!status.ok()) return status;
    paths->push_back(file.path);
  }
  return Status();
}

// The set's cases, their facts `facts`, placed in set->groups; a group
// that holds none is a warning, and refused for CMS, whose subtasks must
// each hold a test.
Status PlaceGroups(const ExportOptions& options,
                   const ProblemDescription& problem,
                   const std::vector<CaseFacts>& facts, GroupedSet* set,
                   std::vector<std::string>* warnings) {
  std::vector<PlacedCase> placed;
  for (const CaseFacts& one : facts) placed.push_back(PlacedOf(one));
  set->members = PlaceCases(set->groups, placed);
  set->samples = problem.samples;
  set->cases = problem.cases;
  const std::vector<std::string> empty =
      EmptyGroupWarnings(set->groups, set->members);
  // The refusal names the first empty group only, and returns before any warning is handed over.
  if (!empty.empty() && options.layout == ExportLayout::kCms) {
    return Status::IoError("cannot export into " + Escaped(options.shown) +
                           ": " + empty.front() +
                           ", and each CMS subtask must hold a test");
  }
  warnings->insert(warnings->end(), empty.begin(), empty.end());
  return Status();
}

// The table of inputs the validator must reject, made from the set's
// smallest case (InvalidInputBase) as it was exported into `temp`.
Status AddInvalidInputs(const ExportOptions& options,
                        const std::vector<CaseFacts>& facts,
                        const std::string& temp, const std::string& temp_shown,
                        ProblemDescription* problem) {
  // The counts stand in the order of `facts`, so the index InvalidInputBase returns serves for
  // `facts` too. The caller makes sure there is at least one case.
  std::vector<std::int64_t> counts;
  for (const CaseFacts& one : facts) counts.push_back(one.count);
  const std::int64_t number = facts[InvalidInputBase(counts)].number;
  // The path must come out as WritePackage listed it, so the width and the sample flag are worked
  // out from the same values as there.
  const std::string path =
      ExportedPath(options.layout, kInputFile, number, problem->first,
                   ExportWidth(options.layout, problem->first, problem->cases),
                   std::find(options.samples.begin(), options.samples.end(),
                             number) != options.samples.end());
  std::string base;
  bool too_large = false;
  Status status = ReadBack(temp + "/" + path, temp_shown + "/" + path, nullptr,
                           &base, kLargestInputFile, &too_large);
  if (status.ok()) {
    problem->invalid_inputs = InvalidInputs(base, options.constraints);
  }
  return status;
}

}  // namespace

// Needs every case file to stand in `temp` already, since it reads them back. Each further file
// joins *paths once it is written. On an error it returns at once and leaves what it has written
// in `temp`.
Status WritePackage(const ExportOptions& options, std::int64_t cases,
                    const std::string& temp, const std::string& temp_shown,
                    std::vector<std::string>* paths) {
  const ExportLayout layout = options.layout;
  const std::int64_t first = ExportFirst(options);
  const int width = ExportWidth(layout, first, cases);
  // Input then answer, case by case: this order also fixes the order in which the files enter the
  // UUID's hash.
  for (std::int64_t number = 1; number <= cases; ++number) {
    const bool sample =
        std::find(options.samples.begin(), options.samples.end(), number) !=
        options.samples.end();
    for (CaseRole role : {kInputFile, kAnswerFile}) {
      paths->push_back(
          ExportedPath(layout, role, number, first, width, sample));
    }
  }
  if (layout == ExportLayout::kPlain) {
    return CarryPlainManifest(options, temp, temp_shown, paths);
  }

  ProblemDescription problem;
  problem.options = options.package;
  problem.constraints = options.constraints;
  problem.cases = cases;
  problem.first = first;
  problem.samples = options.samples;
  // std::unique drops only equal neighbours, hence the sort first: 3, 1, 3 becomes 1, 3, 3 and
  // then 1, 3.
  std::sort(problem.samples.begin(), problem.samples.end());
  problem.samples.erase(
      std::unique(problem.samples.begin(), problem.samples.end()),
      problem.samples.end());
  Status carried = PlannedTestsOfSet(&problem.planned, &problem.manifest);
  if (!carried.ok()) return carried;

  // The UUID names the package: its short name and every case file.
  platform::Sha256 hash;
  // The extra byte is the string's closing NUL, which keeps a name apart from what follows: "ab"
  // then "c" hashes differently from "a" then "bc". Paths are hashed along with contents, so the
  // same cases under other file names get another UUID. The limits and constraints are not hashed.
  hash.Add(problem.options.name.data(), problem.options.name.size() + 1);
  for (const std::string& path : *paths) {
    hash.Add(path.data(), path.size() + 1);
    Status status = ReadBack(temp + "/" + path, temp_shown + "/" + path, &hash,
                             nullptr, 0, nullptr);
    if (!status.ok()) return status;
  }
  unsigned char digest[platform::Sha256::kDigestSize];
  hash.Finish(digest);
  // Without the library the digest means nothing, so the uuid stays empty.
  if (platform::Sha256::Available()) {
    problem.uuid = UuidOf(digest);
  } else if (options.warnings != nullptr &&
             (layout == ExportLayout::kProblemtools ||
              layout == ExportLayout::kDomjudge)) {
    options.warnings->push_back("warning: " + Escaped(options.shown) +
                                "/problem.yaml has no uuid: this build has "
                                "no SHA-256 library");
  }

  for (std::int64_t sample : problem.samples) {
    ProblemDescription::Example example;
    // One flag serves both files, so a sample with a 100-byte input and a 3000-byte answer is not
    // printed at all. It stays in problem.samples, so `examples` can be the shorter list and an
    // index into one need not fit the other.
    bool too_large = false;
    for (CaseRole role : {kInputFile, kAnswerFile}) {
      const std::string path =
          ExportedPath(layout, role, sample, first, width, true);
      std::string* text = role == kInputFile ? &example.input : &example.answer;
      Status status = ReadBack(temp + "/" + path, temp_shown + "/" + path,
                               nullptr, text, kLongestExample, &too_large);
      if (!status.ok()) return status;
    }
    if (!too_large) problem.examples.push_back(std::move(example));
  }

  std::vector<std::string> group_warnings;
  GroupedSet grouped;
  grouped.groups = GroupsOfSet(&group_warnings);
  std::vector<CaseFacts> facts;
  // Facts are needed to place cases in groups and, outside CMS, to find the mistakes caught. A CMS
  // export without groups skips the work and leaves `facts` empty.
  if (layout != ExportLayout::kCms || !grouped.groups.empty()) {
    Status status = HoldingCaseFacts(options.jobs, &facts);
    if (!status.ok()) return status;
  }
  if (!grouped.groups.empty()) {
    Status status =
        PlaceGroups(options, problem, facts, &grouped, &group_warnings);
    if (!status.ok()) return status;
    // This points at a local, so `problem` must not outlive this call; PackageFiles and
    // StatementPdf both run while `grouped` is alive.
    problem.grouped = &grouped;
  }
  if (options.warnings != nullptr) {
    for (const std::string& line : group_warnings) {
      options.warnings->push_back("warning: " + line);
    }
  }

  // For CMS the solutions stay empty.
  if (layout != ExportLayout::kCms) {
    // The wrong programs the set catches, as the report finds them.
    std::vector<std::vector<bool>> caught(kMistakes);
    std::vector<std::vector<std::uint64_t>> steps(kMistakes);
    // Turns the facts, held per case, into rows per mistake: if only the second of three cases
    // catches mistake 0, caught[0] is false, true, false. Each row of `steps` gets an entry for
    // every case as well, 0 where the mistake is not one of time, so both tables share their
    // indexes.
    for (int m = 0; m < kMistakes; ++m) {
      const Mistake mistake = static_cast<Mistake>(m);
      for (const CaseFacts& one : facts) {
        caught[static_cast<std::size_t>(m)].push_back(one.caught[m]);
        steps[static_cast<std::size_t>(m)].push_back(
            VerdictOf(mistake) == Verdict::kTimeLimit ? StepsOf(mistake, one)
                                                      : 0);
      }
    }
    if (layout == ExportLayout::kPolygon && !facts.empty()) {
      Status added =
          AddInvalidInputs(options, facts, temp, temp_shown, &problem);
      if (!added.ok()) return added;
    }
    std::vector<std::string> left;
    problem.solutions =
        PlacedSolutions(caught, steps, problem.options.time_limit_ms, &left);
    // This only adds the reason to the warnings; the solution itself stays in problem.solutions.
    if (layout != ExportLayout::kPolygon) {
      for (const PlacedSolution& solution : problem.solutions) {
        if (solution.kind == PlacedSolution::Kind::kRejected) {
          left.push_back(solution.stem +
                         ": its verdict, a run-time error or a wrong answer, "
                         "depends on the memory past its array, and the "
                         "format has no folder for either");
        }
      }
    }
    if (options.warnings != nullptr) {
      for (const std::string& why : left) {
        options.warnings->push_back("warning: the package leaves out " + why);
      }
    }
  }

  std::vector<PackageFile> files = PackageFiles(layout, problem);
  if (layout == ExportLayout::kCms) {
    std::string pdf;
    // A missing PDF does not fail the export: the package is written without it, and the reason
    // becomes a warning where the caller collects them.
    Status status = StatementPdf(problem, &pdf);
    if (status.ok()) {
      files.push_back({"statement/statement.pdf", std::move(pdf)});
    } else if (options.warnings != nullptr) {
      options.warnings->push_back(
          "warning: " + Escaped(options.shown) +
          " lacks statement/statement.pdf: " + status.message());
    }
  }
  for (const PackageFile& file : files) {
    // A path may lie in a subdirectory, as statement/statement.pdf does, which has to exist before
    // the file can be opened.
    Status status = MakeParents(temp, temp_shown, file.path);
    if (status.ok()) {
      status =
          WriteExportFile(temp + "/" + file.path, temp_shown + "/" + file.path,
                          file.text, options.sync);
    }
    if (!status.ok()) return status;
    paths->push_back(file.path);
  }
  if (problem.grouped == nullptr) return Status();
  return WriteGroupedCases(layout, grouped, first, temp, temp_shown,
                           options.sync, paths);
}

bool IsZipTarget(const std::string& target) {
  // The length test must come first: on a shorter string size() - 4 would wrap round and compare
  // would throw. A bare ".zip" is no archive name, and the match is case-sensitive, so "a.zip"
  // passes and "a.ZIP" does not.
  return target.size() > 4 && target.compare(target.size() - 4, 4, ".zip") == 0;
}

Status RefusedPackage(const ExportOptions& options) {
  const std::int64_t first = ExportFirst(options);
  if (options.layout == ExportLayout::kPolygon && first != 1) {
    return Status::BadParams(
        "--export=polygon numbers the tests from 1, as problem.xml lists "
        "them: --first=" +
        std::to_string(first) + " is refused");
  }
  if (options.layout == ExportLayout::kCms && first != 0) {
    return Status::BadParams(
        "--export=cms numbers the tests from 0, as CMS reads them: --first=" +
        std::to_string(first) + " is refused");
  }
  if (IsZipTarget(options.target)) {
    std::string reason;
    if (!CanWriteZip(&reason)) {
      return Status::BadParams("cannot export into " + Escaped(options.shown) +
                               ": " + reason +
                               "; export into a directory and zip that");
    }
    // Anything standing at the target is refused, a directory included. ZipIntoPlace does not look
    // again before it renames onto that name.
    if (platform::KindOf(options.target.c_str()) !=
        platform::FileKind::kAbsent) {
      return Status::IoError("cannot export into " + Escaped(options.shown) +
                             ": the archive stands already");
    }
  }
  return Status();
}

// The archive is built beside the target, out.zip as out.zip.casegen-zip, and renamed only when
// complete, so a failed write never leaves a partial archive under the final name. `temp` is left
// for the caller to clear.
Status ZipIntoPlace(const ExportOptions& options, const std::string& temp,
                    const std::vector<std::string>& paths) {
  const std::string zip = options.target + ".casegen-zip";
  const std::string zip_shown = Escaped(options.shown) + ".casegen-zip";
  SysError error;
  if (platform::KindOf(zip.c_str()) != platform::FileKind::kAbsent &&
      !platform::Remove(zip.c_str(), &error)) {
    return SystemFailure(
        "cannot remove " + zip_shown + " left by an interrupted export", error);
  }
  // The problemtools form is one directory named as the problem; the
  // other judges read their files at the archive's root.
  const std::string prefix = options.layout == ExportLayout::kProblemtools
                                 ? options.package.name + "/"
                                 : "";
  // With the package name "sum", the problemtools form stores problem.yaml as sum/problem.yaml.
  Status status = WriteZip(temp, paths, prefix, zip, zip_shown);
  if (status.ok() &&
      !platform::Rename(zip.c_str(), options.target.c_str(), &error)) {
    status = SystemFailure(
        "cannot move " + zip_shown + " to " + Escaped(options.shown), error);
  }
  // Covers a failed write and a failed rename alike. The removal's own error goes to `ignored`, so
  // the caller sees the failure that came first.
  if (!status.ok()) {
    SysError ignored;
    platform::Remove(zip.c_str(), &ignored);
  }
  return status;
}

}  // namespace casegen
