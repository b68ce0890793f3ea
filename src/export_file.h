#ifndef CASEGEN_EXPORT_FILE_H_
#define CASEGEN_EXPORT_FILE_H_

// A whole file of an export's copy, written once.

#include <string>

#include "status.h"

namespace casegen {

// Writes `text` as the new file `path` (shown as `shown` in messages),
// never over anything that has the name; with `sync`, the file is on the
// disk before it is closed.
[[nodiscard]] Status WriteExportFile(const std::string& path,
                                     const std::string& shown,
                                     const std::string& text, bool sync);

}  // namespace casegen

#endif  // CASEGEN_EXPORT_FILE_H_
