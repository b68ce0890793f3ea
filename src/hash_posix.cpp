#include <nettle/sha2.h>

#include <new>

#include "hash.h"

namespace casegen {

Sha256::Sha256() {
  auto* context = new (std::nothrow) sha256_ctx;
  if (context == nullptr) {
    failure_ = "out of memory for a SHA-256 digest";
    return;
  }
  sha256_init(context);
  context_ = context;
}

Sha256::~Sha256() { delete static_cast<sha256_ctx*>(context_); }

Status Sha256::status() const {
  return ok() ? Status() : Status::IoError(failure_);
}

void Sha256::Update(const void* data, std::size_t size) {
  sha256_update(static_cast<sha256_ctx*>(context_), size,
                static_cast<const std::uint8_t*>(data));
}

std::string Sha256::Finish() {
  std::uint8_t digest[kSize];
  sha256_digest(static_cast<sha256_ctx*>(context_), kSize, digest);
  return std::string(reinterpret_cast<const char*>(digest), kSize);
}

}  // namespace casegen
