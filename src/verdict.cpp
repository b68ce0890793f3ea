/*
 * Names verdicts by table index, and parses names by searching the same table.
 */
#include "verdict.h"

namespace casegen {
namespace {

// Must keep the order of Verdict's enumerators.
constexpr const char* kVerdictNames[] = {"AC", "WA", "TLE", "MLE", "OLE", "RE"};

}  // namespace

const char* VerdictName(Verdict verdict) {
  return kVerdictNames[static_cast<int>(verdict)];
}

bool ParseVerdict(const std::string& name, Verdict* verdict) {
  for (int v = 0; v <= static_cast<int>(Verdict::kRuntimeError); ++v) {
    if (name == kVerdictNames[v]) {
      *verdict = static_cast<Verdict>(v);
      return true;
    }
  }
  // An unknown name leaves *verdict untouched.
  return false;
}

}  // namespace casegen
