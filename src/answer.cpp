#include "answer.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "numbers.h"
#include "params.h"
#include "text.h"
#include "window.h"

namespace casegen {
namespace {

// The white-space-separated words of a stream, each with its line.
class Words {
 public:
  explicit Words(std::FILE* in) : in_(in) {}

  // The next word into *word, false at the end or on a read error. A word
  // is read to at most kLongestToken bytes and one more, which sets *cut:
  // reading stops there, as the parameter stream's does, so that an
  // endless word (a stream of NULs, say) ends the reading at once.
  bool Next(std::string* word, bool* cut) {
    int c;
    while ((c = std::getc(in_)) != EOF && IsSpace(c)) {
      if (c == '\n') ++line_;
    }
    word->clear();
    *cut = false;
    // The end of the input is on the last line that holds anything.
    word_line_ = c == EOF ? last_line_ : line_;
    for (; c != EOF && !IsSpace(c); c = std::getc(in_)) {
      if (word->size() == kLongestToken) {
        *cut = true;
        break;
      }
      *word += static_cast<char>(c);
    }
    if (!word->empty()) last_line_ = line_;
    if (c == '\n') ++line_;
    return !word->empty();
  }

  bool failed() const { return std::ferror(in_) != 0; }
  std::int64_t line() const { return word_line_; }

 private:
  std::FILE* in_;
  std::int64_t line_ = 1;
  std::int64_t word_line_ = 1;
  std::int64_t last_line_ = 1;  // the line of the last word read
};

std::string Quoted(const std::string& word, bool cut) {
  ShownText shown;
  for (char c : word) shown.Add(static_cast<unsigned char>(c));
  if (cut) shown.Cut();
  return shown.Quoted();
}

}  // namespace

HandMadeAnswer AnswerHandMadeCase(std::FILE* in) {
  HandMadeCase read;
  return ReadHandMadeCase(in, &read);
}

HandMadeAnswer ReadHandMadeCase(std::FILE* in, HandMadeCase* read) {
  Words words(in);
  HandMadeAnswer result;
  std::string word;
  bool cut = false;
  auto slip = [&](const std::string& reason) {
    if (words.failed()) {
      result.kind = HandMadeAnswer::Kind::kReadError;
      result.reason = std::strerror(errno);
    } else {
      result.kind = HandMadeAnswer::Kind::kMalformed;
      result.line = words.line();
      result.reason = reason;
    }
    return result;
  };
  // Reads one number of `form` that `what` names; false after a slip.
  auto number = [&](const std::string& what, DecimalForm form,
                    const char* range, std::int64_t* value) {
    if (!words.Next(&word, &cut)) {
      slip("expected " + what + ", got end of input");
      return false;
    }
    const ParseResult parsed =
        cut ? ParseResult::kOutOfRange : ParseDecimal(word, form, value);
    if (parsed != ParseResult::kOk) {
      slip(what + " " + Quoted(word, cut) + " is not a whole number " + range);
      return false;
    }
    return true;
  };
  constexpr DecimalForm kSigned{true, true};
  constexpr char kAnyRange[] = "in the signed 64-bit range";
  std::int64_t& count = read->count;
  std::int64_t& limit = read->limit;
  std::vector<std::int64_t>& values = read->values;
  count = limit = 0;
  values.clear();
  if (!number("the value count", kSigned, kAnyRange, &count)) return result;
  if (count > kMaxCount) {
    return slip(CountAboveMax(count));
  }
  if (!number("the sum limit", kSigned, kAnyRange, &limit)) return result;
  const std::int64_t n = count > 0 ? count : 0;
  try {
    values.reserve(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    result.kind = HandMadeAnswer::Kind::kReadError;
    result.reason = "not enough memory for " + std::to_string(n) + " values";
    return result;
  }
  for (std::int64_t k = 1; k <= n; ++k) {
    std::int64_t value = 0;
    const std::string which =
        "value " + std::to_string(k) + " of " + std::to_string(count);
    if (!number(which, kSigned, "from 1 to 2^63 - 1", &value)) return result;
    if (value < 1) {
      return slip(which + " " + Quoted(word, false) +
                  " is not a whole number from 1 to 2^63 - 1");
    }
    values.push_back(value);
  }
  if (words.Next(&word, &cut)) {
    return slip("text after the last value: " + Quoted(word, cut));
  }
  if (words.failed()) return slip("");
  result.answer = CountStretches(values.data(), n, limit);
  return result;
}

}  // namespace casegen
