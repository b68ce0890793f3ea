// casegen_mistakes: the table of the classic mistakes as the documents
// take it. A build step and the tests run it; it is not installed.
//
//   casegen_mistakes manual [FILE]   the manual's entries (scdoc)
//   casegen_mistakes readme [FILE]   the README's table (Markdown)
//   casegen_mistakes list            one line a mistake: NAME VERDICT
//   casegen_mistakes programs DIR    each program as DIR/NAME.c
//
// FILE absent: standard output.

#include "mistakes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using casegen::EntryOf;
using casegen::Mistake;
using casegen::MistakeEntry;

// Each text with its `code` spans in the form `code` gives them, and the
// other characters through `plain`.
template <typename Code, typename Plain>
std::string Marked(const char* text, Code code, Plain plain) {
  std::string out;
  const char* p = text;
  while (*p != '\0') {
    if (*p == '`') {
      const char* end = std::strchr(p + 1, '`');
      if (end == nullptr) end = p + std::strlen(p);
      out += code(std::string(p + 1, end));
      p = *end == '\0' ? end : end + 1;
    } else {
      out += plain(*p++);
    }
  }
  return out;
}

// scdoc's escapes for a character of running text.
std::string ScdocChar(char c) {
  if (c == '\\' || c == '*' || c == '_') return std::string{'\\', c};
  return std::string{c};
}

std::string ScdocText(const std::string& text) {
  std::string out;
  for (char c : text) out += ScdocChar(c);
  return out;
}

std::string Manual() {
  std::string out = "Each program below starts with";
  // One emphasis a line of the prelude.
  const std::string prelude = casegen::kMistakePrelude;
  std::size_t start = 0;
  for (std::size_t end; (end = prelude.find('\n', start)) != prelude.npos;
       start = end + 1) {
    out += (start == 0 ? " *" : " and *") +
           ScdocText(prelude.substr(start, end - start)) + "*";
  }
  out += "; the first, *" + ScdocText(EntryOf(Mistake{}).name) +
         "*, is the reference solution but for its one mistake.\n";
  for (int m = 0; m < casegen::kMistakes; ++m) {
    const MistakeEntry& entry = EntryOf(static_cast<Mistake>(m));
    out +=
        "\n*" + ScdocText(entry.name) + "* (" +
        casegen::VerdictWords(entry.verdict) + ")\n\t" +
        Marked(
            entry.does,
            [](const std::string& code) { return "*" + ScdocText(code) + "*"; },
            ScdocChar) +
        "\n\n```\n";
    // In a literal block only the backslash is an escape.
    for (const char* p = entry.program; *p != '\0'; ++p) {
      out += *p == '\\' ? std::string("\\\\") : std::string{*p};
    }
    out += "```\n";
  }
  return out;
}

std::string Readme() {
  std::string out =
      "| mistake | verdict | what it does |\n| --- | --- | --- |\n";
  const auto cell = [](char c) {
    return c == '|' ? std::string("\\|") : std::string{c};
  };
  for (int m = 0; m < casegen::kMistakes; ++m) {
    const MistakeEntry& entry = EntryOf(static_cast<Mistake>(m));
    out += std::string("| `") + entry.name + "` | " +
           casegen::VerdictWords(entry.verdict) + " | " +
           Marked(
               entry.does,
               [&cell](const std::string& code) {
                 std::string span = "`";
                 for (char c : code) span += cell(c);
                 return span + "`";
               },
               cell) +
           " |\n";
  }
  return out;
}

std::string List() {
  std::string out;
  for (int m = 0; m < casegen::kMistakes; ++m) {
    const MistakeEntry& entry = EntryOf(static_cast<Mistake>(m));
    out += std::string(entry.name) + " " +
           casegen::VerdictWords(entry.verdict) + "\n";
  }
  return out;
}

// Writes `text` to `path` ("" for standard output); false, with a line
// on standard error, where it cannot.
bool Write(const std::string& path, const std::string& text) {
  std::FILE* file = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "casegen_mistakes: cannot write %s: %s\n",
                 path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed =
      path.empty() ? std::fflush(file) == 0 : std::fclose(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "casegen_mistakes: cannot write %s\n",
                 path.empty() ? "standard output" : path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string path = argc > 2 ? argv[2] : "";
  if (argc <= 3 && mode == "manual") return Write(path, Manual()) ? 0 : 1;
  if (argc <= 3 && mode == "readme") return Write(path, Readme()) ? 0 : 1;
  if (argc == 2 && mode == "list") return Write("", List()) ? 0 : 1;
  if (argc == 3 && mode == "programs") {
    for (int m = 0; m < casegen::kMistakes; ++m) {
      const Mistake mistake = static_cast<Mistake>(m);
      if (!Write(path + "/" + EntryOf(mistake).name + ".c",
                 casegen::ProgramFile(mistake))) {
        return 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: casegen_mistakes manual|readme [FILE] | list | "
               "programs DIR\n");
  return 2;
}
