#include "numbers.h"

#include <cassert>
#include <charconv>
#include <system_error>
#include <type_traits>

namespace casegen {
namespace {

template <typename Integer>
ParseResult Parse(std::string_view text, DecimalForm form, Integer* value) {
  assert(value != nullptr);
  std::string_view digits = text;
  const bool minus = !text.empty() && text.front() == '-';
  if (minus && std::is_unsigned_v<Integer>) return ParseResult::kNotANumber;
  if (form.sign && !digits.empty() && (minus || digits.front() == '+')) {
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.front() < '0' || digits.front() > '9' ||
      (!form.leading_zeros && digits.size() > 1 && digits.front() == '0')) {
    return ParseResult::kNotANumber;
  }
  // from_chars takes a minus but no plus, and stops at the first byte that
  // is no digit (past every digit, also when the number is out of range).
  const char* first = minus ? text.data() : digits.data();
  const char* last = text.data() + text.size();
  Integer parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed);
  if (end != last) return ParseResult::kNotANumber;
  if (error == std::errc::result_out_of_range) return ParseResult::kOutOfRange;
  assert(error == std::errc());
  *value = parsed;
  return ParseResult::kOk;
}

}  // namespace

ParseResult ParseDecimal(std::string_view text, DecimalForm form,
                         std::int64_t* value) {
  return Parse(text, form, value);
}

ParseResult ParseDecimal(std::string_view text, DecimalForm form,
                         std::uint64_t* value) {
  return Parse(text, form, value);
}

}  // namespace casegen
