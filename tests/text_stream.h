#ifndef CASEGEN_TESTS_TEXT_STREAM_H_
#define CASEGEN_TESTS_TEXT_STREAM_H_

#include <cstdio>
#include <memory>
#include <string>

namespace casegen {

// A stream holding `text`, read from its start. tmpfile() rather than
// fmemopen() so the tests build on Windows too.
inline std::unique_ptr<std::FILE, int (*)(std::FILE*)> Stream(
    const std::string& text) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(),
                                                       &std::fclose);
  std::fwrite(text.data(), 1, text.size(), file.get());
  std::rewind(file.get());
  return file;
}

}  // namespace casegen

#endif  // CASEGEN_TESTS_TEXT_STREAM_H_
