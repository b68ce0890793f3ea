#ifndef CASEGEN_NUMBERS_H_
#define CASEGEN_NUMBERS_H_

// The one checked parser of decimal integers in text: what the parameter
// stream, the hand-made cases of --answer and the tool's own names take.

#include <cstdint>
#include <string_view>

namespace casegen {

// How a decimal may be written.
struct DecimalForm {
  bool sign = false;           // a leading '-' or '+' is allowed
  bool leading_zeros = false;  // "007" is allowed (and so is "0")
};

enum class ParseResult { kOk, kNotANumber, kOutOfRange };

// Parses all of `text` as a decimal integer of `form` within the signed
// 64-bit range: kNotANumber where anything but the form is there (an empty
// text included), kOutOfRange for a well-formed number outside the range.
// Sets *value on kOk only.
ParseResult ParseDecimal(std::string_view text, DecimalForm form,
                         std::int64_t* value);
// The same within the unsigned 64-bit range; a minus is never allowed.
ParseResult ParseDecimal(std::string_view text, DecimalForm form,
                         std::uint64_t* value);

}  // namespace casegen

#endif  // CASEGEN_NUMBERS_H_
