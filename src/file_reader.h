#ifndef CASEGEN_FILE_READER_H_
#define CASEGEN_FILE_READER_H_

// Files read back: the case files and the lock file, plain files only,
// never through a link and never past a size the caller names.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"

namespace casegen {

// A plain file read on a block at a time.
class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Opens `name` as platform::OpenPlainFile does; no more than `largest`
  // bytes of it are read. size() is then its size when opened.
  platform::ReadResult Open(const char* name, std::uint64_t largest,
                            platform::SysError* error);

  // Reads up to `size` bytes into data[0..*got); *got is 0 only at the
  // end. kTooLarge once the file has grown past `largest`. Precondition:
  // Open returned kRead.
  platform::ReadResult Read(char* data, std::size_t size, std::size_t* got,
                            platform::SysError* error);

  std::uint64_t size() const { return size_; }

 private:
  platform::FileHandle file_ = platform::kNoFile;
  std::uint64_t largest_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
};

// Reads the plain file `name` whole into *text, never more than `largest`
// bytes: a larger file is kTooLarge.
platform::ReadResult ReadPlainFile(const char* name, std::uint64_t largest,
                                   std::string* text,
                                   platform::SysError* error);

}  // namespace casegen

#endif  // CASEGEN_FILE_READER_H_
