#ifndef CASEGEN_TEXT_H_
#define CASEGEN_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace casegen {

// Shows outside text (a token of the parameter stream, an argument) in a
// one-line message: printable ASCII as it is, other bytes and the quote and
// backslash as \xHH, cut after `max_shown` characters, in double quotes, so
// that no input can garble the message or the terminal it lands on.
class ShownText {
 public:
  static constexpr std::size_t kTokenLength = 40;

  explicit ShownText(std::size_t max_shown = kTokenLength)
      : max_shown_(max_shown) {}

  // Adds one byte, 0 to 255.
  void Add(int c);
  // Marks the text as cut short: more of it was never read.
  void Cut() { cut_ = true; }
  std::string Quoted() const;

 private:
  std::size_t max_shown_;
  std::string text_;
  bool cut_ = false;
};

// `text` shown whole (up to 4096 characters) as ShownText shows it.
std::string Shown(const std::string& text);

// `text` whole and without quotes, control and non-ASCII bytes shown as
// \xHH: for file names and paths in messages.
std::string Escaped(const std::string& text);

// "1 case", "2 cases": `n` and `word`, with an "s" unless n is 1.
std::string Plural(std::int64_t n, const char* word);

// Rows of fields aligned in columns, one blank between and none at a
// line's end: numbers to the right; the last column, a list, and with
// `names_first` the first, to the left.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows,
                           bool names_first = false);

}  // namespace casegen

#endif  // CASEGEN_TEXT_H_
