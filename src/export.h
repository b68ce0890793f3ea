#ifndef CASEGEN_EXPORT_H_
#define CASEGEN_EXPORT_H_

// --export: a checked set copied into the layout a judging system reads,
// normalised, as one directory that appears whole or not at all.

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "constraints.h"
#include "names.h"
#include "status.h"

namespace casegen {

enum class ExportLayout { kPlain, kProblemtools, kPolygon, kCms };

// "plain", "problemtools", "polygon" or "cms"; false for any other name.
bool ParseExportLayout(const std::string& name, ExportLayout* layout);

struct ExportOptions {
  ExportLayout layout = ExportLayout::kPlain;
  std::string shown;   // DIR as the user gave it, for messages
  std::string target;  // DIR, absolute where the user gave it relative
  // The number of case 1 in the export: 1 by default, 0 for cms.
  std::int64_t first = -1;
  std::vector<std::int64_t> samples;  // problemtools: cases for data/sample
  int jobs = 1;  // the cases read at once, as CheckCaseFiles takes it
  Constraints constraints;  // a case outside them is refused
};

// DIR as the export writes it: absolute, against the directory the run
// started in (before -C), without a final slash.
[[nodiscard]] Status ResolveExportTarget(const std::string& dir,
                                         std::string* target);

// The path inside the export of case `number` of `role`, as `layout`
// numbers it from `first`, zero-padded to `width` digits where the layout
// pads. Precondition: number >= 1.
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
