#ifndef CASEGEN_EXPORT_H_
#define CASEGEN_EXPORT_H_

// --export: a checked set copied into the layout a judging system reads,
// normalised, as one directory that appears whole or not at all.

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "constraints.h"
#include "export_layout.h"
#include "names.h"
#include "package.h"
#include "status.h"

namespace casegen {

struct ExportOptions {
  ExportLayout layout = ExportLayout::kPlain;
  std::string shown;   // DIR as the user gave it, for messages
  std::string target;  // DIR, absolute where the user gave it relative
  // The number of case 1 in the export: 1 by default, 0 for cms.
  std::int64_t first = -1;
  std::vector<std::int64_t> samples;  // problemtools: cases for data/sample
  int jobs = 1;  // the cases read at once, as CheckCaseFiles takes it
  // Every file and directory of the copy on the disk before it is moved
  // into place, and its name after.
  bool sync = true;
  PackageOptions package;  // what a judge's package says of the problem
  std::vector<std::string>* warnings = nullptr;  // lines for standard error
  Constraints constraints;  // a case outside them is refused
};

// The number of case 1 in the export, as options.first or the layout's.
std::int64_t ExportFirst(const ExportOptions& options);

// The digits a case number of `layout` takes at least, with `last_case`
// cases numbered from `first`: problemtools pads to the widest number, so
// that the names sort as the cases; polygon and plain to two, as their
// importers read "%02d"; cms not at all.
int ExportWidth(ExportLayout layout, std::int64_t first,
                std::int64_t last_case);

// Whether DEST names a zip archive to write: it ends in ".zip".
bool IsZipTarget(const std::string& target);

// What no layout's package takes: a --first that leaves the first number
// its importer reads empty (polygon reads from 1, cms from 0), a .zip this
// build cannot write or that stands already, a short name or a time or
// memory limit out of range.
[[nodiscard]] Status RefusedPackage(const ExportOptions& options);

// Writes the zip archive of the export built in `temp`, its files
// `paths`, beside options.target and renames it into place.
[[nodiscard]] Status ZipIntoPlace(const ExportOptions& options,
                                  const std::string& temp,
                                  const std::vector<std::string>& paths);

// Adds the package's files (metadata, statement, solutions) of the
// `cases` exported into `temp` (`temp_shown` in messages), whose every
// file, the cases' too, goes to *paths relative to it.
[[nodiscard]] Status WritePackage(const ExportOptions& options,
                                  std::int64_t cases, const std::string& temp,
                                  const std::string& temp_shown,
                                  std::vector<std::string>* paths);

// DIR as the export writes it: absolute, against the directory the run
// started in (before -C), without a final slash.
[[nodiscard]] Status ResolveExportTarget(const std::string& dir,
                                         std::string* target);

// The path inside the export of case `number` of `role`, as `layout`
// numbers it from `first`, zero-padded to `width` digits where the layout
// pads. Precondition: number >= 1, and first + number - 1 fits in 64 bits.
std::string ExportedPath(ExportLayout layout, CaseRole role,
                         std::int64_t number, std::int64_t first, int width,
                         bool sample);

// Checks the set in the current directory as --check does (its problems
// go to `observer`); where it holds, writes every pair into a directory
// beside options.target and renames that into place, so that the target,
// which must be absent or empty, is whole or as it was. Sets *exported to
// the number of cases.
[[nodiscard]] Status ExportCases(const ExportOptions& options,
                                 CheckObserver* observer,
                                 std::int64_t* exported);

}  // namespace casegen

#endif  // CASEGEN_EXPORT_H_
