#include "hash.h"

namespace casegen {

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
