#include <gcrypt.h>

#include <mutex>

#include "hash.h"

namespace casegen {
namespace {

// The library wants its version checked once before any other call, and
// told that set-up is over; no secret memory is used, so none is set up.
const char* StartLibrary() {
  static std::once_flag once;
  static const char* failure = nullptr;
  std::call_once(once, [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
      failure = "the libgcrypt found at run time is older than the build's";
      return;
    }
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
  return failure;
}

}  // namespace

Sha256::Sha256() {
  if (const char* failure = StartLibrary()) {
    failure_ = failure;
    return;
  }
  gcry_md_hd_t handle = nullptr;
  const gcry_error_t error = gcry_md_open(&handle, GCRY_MD_SHA256, 0);
  if (error != 0) {
    failure_ = std::string("SHA-256 is not available: ") + gcry_strerror(error);
    return;
  }
  context_ = handle;
}

Sha256::~Sha256() {
  if (context_ != nullptr) gcry_md_close(static_cast<gcry_md_hd_t>(context_));
}

Status Sha256::status() const {
  return ok() ? Status() : Status::IoError(failure_);
}

void Sha256::Update(const void* data, std::size_t size) {
  gcry_md_write(static_cast<gcry_md_hd_t>(context_), data, size);
}

std::string Sha256::Finish() {
  const unsigned char* digest =
      gcry_md_read(static_cast<gcry_md_hd_t>(context_), GCRY_MD_SHA256);
  return std::string(reinterpret_cast<const char*>(digest), kSize);
}

}  // namespace casegen
