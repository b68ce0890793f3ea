#ifndef CASEGEN_PARAMS_H_
#define CASEGEN_PARAMS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "status.h"
#include "text.h"

namespace casegen {

// The C locale's white space, which is what "%lld" skips: what separates
// the numbers of a parameter stream and of a hand-made case.
inline bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value table's capacity: the most values one case may ask for.
inline constexpr std::int64_t kMaxCount = 1000010;

// The reason given wherever a value count above kMaxCount is refused.
std::string CountAboveMax(std::int64_t count);

// The longest token the reader takes whole, as many characters as a
// message shows of one: reading stops past it, so that an endless token (a
// stream of NULs, say) ends the run at once. A longer token can be a signed
// 64-bit number only with leading zeros, and is refused.
inline constexpr std::size_t kLongestToken = ShownText::kTokenLength;

// How far past the last case the rest of a plain-file stream is read: a
// larger rest is counted only up to here.
inline constexpr std::uint64_t kRestReadLimit = std::uint64_t{1} << 20;

struct CaseParams {
  std::int64_t count = 0;  // values to draw; 0 or less draws none
  std::int64_t limit = 0;  // sum limit, written to the header
  std::int64_t bound = 0;  // largest value; never 0 when count > 0
};

// Reads the parameter stream: whitespace-separated signed decimal integers,
// the case count and then one triple per case. It takes bytes one at a time
// and never asks for more than the number it is reading needs, so that
// parameters typed or piped as the run goes are acted on as they arrive.
class ParamReader {
 public:
  // `in` must stay open for the reader's life; the reader does not close it.
  explicit ParamReader(std::FILE* in) : in_(in) {}

  Status ReadCaseCount(std::int64_t* cases);

  // Reads and checks the whole triple of case `case_number`, so that a case
  // that fails here has touched no file yet.
  Status ReadCase(std::int64_t case_number, CaseParams* params);

  // What follows the last case read.
  struct Rest {
    std::int64_t tokens = 0;  // whitespace-separated words
    bool all_numbers = true;  // every word a decimal integer
    bool cut = false;         // more follows past kRestReadLimit bytes
  };

  // Where the stream is a plain file, reads it up to kRestReadLimit bytes,
  // counting what is left, and returns true. A pipe or terminal is never read
  // (it may never end), nor is a stream that cannot be read: false then.
  bool ReadRest(Rest* rest);

 private:
  // Reads one number; `what` names it and `where` prefixes any message.
  Status ReadNumber(const std::string& where, const char* what,
                    std::int64_t* value);

  std::FILE* in_;
};

}  // namespace casegen

#endif  // CASEGEN_PARAMS_H_
