#include "text.h"

#include <cassert>

namespace casegen {

void ShownText::Add(int c) {
  assert(c >= 0 && c <= 255);
  if (text_.size() >= max_shown_) {
    cut_ = true;
    return;
  }
  if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
    text_ += static_cast<char>(c);
  } else {
    static const char kHex[] = "0123456789abcdef";
    text_ += "\\x";
    text_ += kHex[(c >> 4) & 0xF];
    text_ += kHex[c & 0xF];
  }
}

std::string ShownText::Quoted() const {
  return "\"" + text_ + (cut_ ? "...\"" : "\"");
}

std::string Shown(const std::string& text) {
  ShownText shown(4096);
  for (char c : text) shown.Add(static_cast<unsigned char>(c));
  return shown.Quoted();
}

}  // namespace casegen
