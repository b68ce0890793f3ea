#include "hash.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

namespace casegen {
namespace {

// The system's SHA-256 provider, opened once for the process and never
// closed; null where the system has none.
BCRYPT_ALG_HANDLE Provider(NTSTATUS* failure) {
  static std::once_flag once;
  static BCRYPT_ALG_HANDLE provider = nullptr;
  static NTSTATUS status = 0;
  std::call_once(once, [] {
    status = BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM,
                                         nullptr, 0);
    if (status < 0) provider = nullptr;
  });
  *failure = status;
  return provider;
}

std::string Failure(const char* doing, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(status));
  return std::string("SHA-256 is not available: ") + doing + " failed with " +
         code;
}

}  // namespace

Sha256::Sha256() {
  NTSTATUS status = 0;
  BCRYPT_ALG_HANDLE provider = Provider(&status);
  if (provider == nullptr) {
    failure_ = Failure("BCryptOpenAlgorithmProvider", status);
    return;
  }
  BCRYPT_HASH_HANDLE handle = nullptr;
  status = BCryptCreateHash(provider, &handle, nullptr, 0, nullptr, 0, 0);
  if (status < 0) {
    failure_ = Failure("BCryptCreateHash", status);
    return;
  }
  context_ = handle;
}

Sha256::~Sha256() {
  if (context_ != nullptr) BCryptDestroyHash(context_);
}

Status Sha256::status() const {
  return ok() ? Status() : Status::IoError(failure_);
}

void Sha256::Update(const void* data, std::size_t size) {
  // The system takes a 32-bit length at a time.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG part =
        static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
    BCryptHashData(context_, bytes, part, 0);
    bytes += part;
    size -= part;
  }
}

std::string Sha256::Finish() {
  unsigned char digest[kSize] = {};
  BCryptFinishHash(context_, digest, static_cast<ULONG>(kSize), 0);
  return std::string(reinterpret_cast<const char*>(digest), kSize);
}

}  // namespace casegen
