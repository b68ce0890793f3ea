#ifndef CASEGEN_EXPORT_LAYOUT_H_
#define CASEGEN_EXPORT_LAYOUT_H_

// The layouts --export writes, by the names the command line gives them.

#include <string>

namespace casegen {

enum class ExportLayout { kPlain, kProblemtools, kPolygon, kCms };

// "plain", "problemtools", "polygon" or "cms"; false for any other name.
bool ParseExportLayout(const std::string& name, ExportLayout* layout);

}  // namespace casegen

#endif  // CASEGEN_EXPORT_LAYOUT_H_
