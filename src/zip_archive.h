#ifndef CASEGEN_ZIP_ARCHIVE_H_
#define CASEGEN_ZIP_ARCHIVE_H_

// A directory's files as a zip archive, the same bytes from the same files.

#include <string>
#include <vector>

#include "status.h"

namespace casegen {

// Whether this run can write zip archives: false, with the reason in
// *reason, where this build has no zip library (none is packaged for the
// Windows build) or the system cannot load it.
bool CanWriteZip(std::string* reason);

// Writes the new archive `zip` (`shown` in messages) of the files `paths`
// under `root` (relative, with '/'), each entry named `prefix` and its
// path, with every directory on the way as an entry of its own: deflated,
// dated 1980-01-01, mode 0644 (0755 for a directory).
[[nodiscard]] Status WriteZip(const std::string& root,
                              const std::vector<std::string>& paths,
                              const std::string& prefix, const std::string& zip,
                              const std::string& shown);

}  // namespace casegen

#endif  // CASEGEN_ZIP_ARCHIVE_H_
