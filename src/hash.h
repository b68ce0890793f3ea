#ifndef CASEGEN_HASH_H_
#define CASEGEN_HASH_H_

// SHA-256 as a manifest records it and a plan's seeds are taken from: the
// system library's digest (platform::Sha256), with the failure of a build
// that has none said in a line.

#include <cstddef>
#include <string>

#include "status.h"

namespace casegen {

class Sha256 {
 public:
  // The digest's size in bytes.
  static constexpr std::size_t kSize = 32;

  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  // False where the library could not start a digest (out of memory, or a
  // library that refuses SHA-256); status() says why, and nothing else may
  // be called.
  bool ok() const { return context_ != nullptr; }
  Status status() const;

  void Update(const void* data, std::size_t size);
  void Update(const std::string& text) { Update(text.data(), text.size()); }

  // The digest of everything given so far, as kSize bytes. Ends the
  // digest: call once.
  std::string Finish();

 private:
  void* context_ = nullptr;  // the platform's digest, where there is one
};

// Lower-case hexadecimal, two digits a byte.
std::string HexOf(const std::string& bytes);

// SHA-256 of `text` in hexadecimal; empty where the library failed.
std::string Sha256Hex(const std::string& text);

}  // namespace casegen

#endif  // CASEGEN_HASH_H_
