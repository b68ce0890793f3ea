#include "hash.h"

// A build for a system whose digest library was not found when it was
// built (a cross build without the target's Nettle): every digest fails,
// so --plan and --verify refuse to run rather than write an unproven set.

namespace casegen {

Sha256::Sha256()
    : failure_(
          "this build of casegen has no SHA-256 library (Nettle for its "
          "processor was not found when it was built)") {}

Sha256::~Sha256() = default;

Status Sha256::status() const {
  return ok() ? Status() : Status::IoError(failure_);
}

void Sha256::Update(const void*, std::size_t) {}

std::string Sha256::Finish() { return std::string(kSize, '\0'); }

}  // namespace casegen
