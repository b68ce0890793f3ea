#include "numbers.h"

#include <cassert>
#include <charconv>
#include <system_error>

namespace casegen {

ParseResult ParseDecimal(std::string_view text, DecimalForm form,
                         std::int64_t* value) {
  assert(value != nullptr);
  std::string_view digits = text;
  if (form.sign && !digits.empty() &&
      (digits.front() == '-' || digits.front() == '+')) {
    digits.remove_prefix(1);
  }
  if (digits.empty()) return ParseResult::kNotANumber;
  for (char c : digits) {
    if (c < '0' || c > '9') return ParseResult::kNotANumber;
  }
  if (!form.leading_zeros && digits.size() > 1 && digits.front() == '0') {
    return ParseResult::kNotANumber;
  }
  // from_chars takes a minus but no plus; the digits alone are checked
  // above, so it meets only a sign it reads.
  const char* first = text.data() + (text.size() - digits.size());
  if (first != text.data() && text.front() == '-') --first;
  std::int64_t parsed = 0;
  const auto [end, error] =
      std::from_chars(first, text.data() + text.size(), parsed);
  if (error == std::errc::result_out_of_range) return ParseResult::kOutOfRange;
  assert(error == std::errc() && end == text.data() + text.size());
  (void)end;
  *value = parsed;
  return ParseResult::kOk;
}

}  // namespace casegen
