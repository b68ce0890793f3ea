#include "export_layout.h"

#include <utility>

namespace casegen {

bool ParseExportLayout(const std::string& name, ExportLayout* layout) {
  const std::pair<const char*, ExportLayout> kLayouts[] = {
      {"plain", ExportLayout::kPlain},
      {"problemtools", ExportLayout::kProblemtools},
      {"polygon", ExportLayout::kPolygon},
      {"cms", ExportLayout::kCms},
      {"domjudge", ExportLayout::kDomjudge},
  };
  for (const auto& [known, value] : kLayouts) {
    if (name == known) {
      *layout = value;
      return true;
    }
  }
  return false;
}

}  // namespace casegen
