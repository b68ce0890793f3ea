#include "text.h"

#include <algorithm>
#include <cassert>

namespace casegen {

namespace {

// Printable ASCII as it is; in quoted text the quote and the backslash
// are escaped too, so that the quotes always show where the text ends.
void AddShown(std::string* text, int c, bool quoted) {
  if (c >= 0x20 && c < 0x7F && (!quoted || (c != '"' && c != '\\'))) {
    *text += static_cast<char>(c);
  } else {
    static const char kHex[] = "0123456789abcdef";
    *text += "\\x";
    *text += kHex[(c >> 4) & 0xF];
    *text += kHex[c & 0xF];
  }
}

}  // namespace

void ShownText::Add(int c) {
  assert(c >= 0 && c <= 255);
  if (text_.size() >= max_shown_) {
    cut_ = true;
    return;
  }
  AddShown(&text_, c, true);
}

std::string ShownText::Quoted() const {
  return "\"" + text_ + (cut_ ? "...\"" : "\"");
}

std::string Shown(const std::string& text) {
  ShownText shown(4096);
  for (char c : text) shown.Add(static_cast<unsigned char>(c));
  return shown.Quoted();
}

std::string Escaped(const std::string& text) {
  std::string shown;
  for (char c : text) AddShown(&shown, static_cast<unsigned char>(c), false);
  return shown;
}

std::string Plural(std::int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows,
                           bool names_first) {
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    width.resize(std::max(width.size(), row.size()), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      width[c] = std::max(width[c], row[c].size());
    }
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += ' ';
      const std::string pad(width[c] - row[c].size(), ' ');
      const bool left = c + 1 == row.size() || (names_first && c == 0);
      line += left ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + '\n';
  }
  return text;
}

}  // namespace casegen
