#include "file_reader.h"

#include <algorithm>
#include <cassert>

namespace casegen {

using platform::ReadResult;
using platform::SysError;

FileReader::~FileReader() {
  if (file_ == platform::kNoFile) return;
  SysError ignored;  // read only: nothing of the file depends on the close
  platform::CloseFile(file_, &ignored);
}

ReadResult FileReader::Open(const char* name, std::uint64_t largest,
                            SysError* error) {
  assert(file_ == platform::kNoFile);
  largest_ = largest;
  read_ = 0;
  return platform::OpenPlainFile(name, largest, &file_, &size_, error);
}

ReadResult FileReader::Read(char* data, std::size_t size, std::size_t* got,
                            SysError* error) {
  assert(file_ != platform::kNoFile);
  if (!platform::ReadSome(file_, data, size, got, error)) {
    return ReadResult::kFailed;
  }
  read_ += *got;
  return read_ > largest_ ? ReadResult::kTooLarge : ReadResult::kRead;
}

ReadResult ReadPlainFile(const char* name, std::uint64_t largest,
                         std::string* text, SysError* error) {
  FileReader reader;
  ReadResult result = reader.Open(name, largest, error);
  if (result != ReadResult::kRead) return result;
  // Room for one byte past the size, so that a file that grew since it
  // was opened is read on (up to one byte past `largest`).
  text->resize(static_cast<std::size_t>(reader.size()) + 1);
  std::size_t size = 0;
  for (;;) {
    std::size_t got = 0;
    result = reader.Read(&(*text)[size], text->size() - size, &got, error);
    if (result != ReadResult::kRead || got == 0) break;
    size += got;
    if (size == text->size()) {
      text->resize(std::min<std::size_t>(
          2 * size, static_cast<std::size_t>(largest) + 1));
    }
  }
  text->resize(size);
  return result;
}

}  // namespace casegen
