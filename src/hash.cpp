#include "hash.h"

#include "platform.h"

namespace casegen {

static_assert(Sha256::kSize == platform::Sha256::kDigestSize, "one digest");

Sha256::Sha256() {
  if (platform::Sha256::Available()) context_ = new platform::Sha256;
}

Sha256::~Sha256() { delete static_cast<platform::Sha256*>(context_); }

Status Sha256::status() const {
  if (ok()) return Status();
  return Status::IoError(
      "this build of casegen has no SHA-256 library (Nettle for its "
      "processor was not found when it was built)");
}

void Sha256::Update(const void* data, std::size_t size) {
  static_cast<platform::Sha256*>(context_)->Add(data, size);
}

std::string Sha256::Finish() {
  unsigned char digest[kSize];
  static_cast<platform::Sha256*>(context_)->Finish(digest);
  return std::string(reinterpret_cast<const char*>(digest), kSize);
}

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const unsigned byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Sha256Hex(const std::string& text) {
  Sha256 digest;
  if (!digest.ok()) return std::string();
  digest.Update(text);
  return HexOf(digest.Finish());
}

}  // namespace casegen
