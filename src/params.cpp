#include "params.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>

#include "numbers.h"
#include "platform.h"
#include "text.h"

namespace casegen {

std::string CountAboveMax(std::int64_t count) {
  return "the value count " + std::to_string(count) +
         " is above the most a case may hold, " + std::to_string(kMaxCount);
}

namespace {

// The next byte of `in`, or EOF at its end or on a read error. A
// non-blocking stream that has nothing yet is waited on, not failed.
int NextByte(std::FILE* in) {
  for (;;) {
    const int c = std::getc(in);
    if (c != EOF || !std::ferror(in) || !platform::WaitForInput(in)) return c;
  }
}

std::string CaseWhere(std::int64_t case_number) {
  return "case " + std::to_string(case_number) + ": ";
}

}  // namespace

Status ParamReader::ReadNumber(const std::string& where, const char* what,
                               std::int64_t* value) {
  int c;
  do {
    c = NextByte(in_);
  } while (c != EOF && IsSpace(c));

  // The token is the whole run up to the next white space: "5x" is an error,
  // not 5 followed by a stray x.
  ShownText echo;
  std::string token;
  bool too_long = false;
  for (; c != EOF && !IsSpace(c); c = NextByte(in_)) {
    if (token.size() == kLongestToken) {
      too_long = true;
      echo.Cut();
      break;
    }
    echo.Add(c);
    token += static_cast<char>(c);
  }
  if (c == EOF && std::ferror(in_)) {
    const int error = errno;
    return Status::IoError("cannot read standard input: " +
                           std::string(std::strerror(error)));
  }
  if (token.empty()) {
    return Status::BadParams(where + "expected " + what + ", got end of input");
  }
  // What "%lld" reads: an optional sign, digits, leading zeros and all.
  const ParseResult parsed =
      ParseDecimal(token, DecimalForm{true, true}, value);
  if (parsed == ParseResult::kNotANumber) {
    return Status::BadParams(where + "expected " + what + ", got " +
                             echo.Quoted());
  }
  if (parsed == ParseResult::kOutOfRange || too_long) {
    // A longer token is a number only with leading zeros: past the longest
    // a message shows, nothing says what it is.
    return Status::BadParams(where + what + " " + echo.Quoted() +
                             (parsed == ParseResult::kOutOfRange
                                  ? " is outside the signed 64-bit range"
                                  : " is longer than " +
                                        std::to_string(kLongestToken) +
                                        " characters"));
  }
  return Status();
}

Status ParamReader::ReadCaseCount(std::int64_t* cases) {
  return ReadNumber("", "the case count", cases);
}

Status ParamReader::ReadCase(std::int64_t case_number, CaseParams* params) {
  assert(case_number >= 1);
  const std::string where = CaseWhere(case_number);
  CaseParams read;
  Status status = ReadNumber(where, "the value count", &read.count);
  if (status.ok()) status = ReadNumber(where, "the sum limit", &read.limit);
  if (status.ok()) status = ReadNumber(where, "the largest value", &read.bound);
  if (!status.ok()) return status;
  if (read.count > kMaxCount) {
    return Status::BadParams(where + CountAboveMax(read.count));
  }
  if (read.count > 0 && read.bound == 0) {
    return Status::BadParams(
        where +
        "the largest value is 0, but a case with values needs at least 1");
  }
  *params = read;
  return Status();
}

bool ParamReader::ReadRest(Rest* rest) {
  *rest = Rest();
  if (!platform::IsPlainFile(in_)) return false;
  bool in_word = false;
  bool number = false;
  bool digits = false;
  bool first = false;
  std::uint64_t read = 0;
  for (int c = std::getc(in_); c != EOF; c = std::getc(in_)) {
    if (++read > kRestReadLimit) {
      rest->cut = true;
      break;
    }
    if (IsSpace(c)) {
      if (in_word && !(number && digits)) rest->all_numbers = false;
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      ++rest->tokens;
      number = true;
      digits = false;
      first = true;
    }
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (!(first && (c == '+' || c == '-'))) {
      number = false;
    }
    first = false;
  }
  if (in_word && !(number && digits)) rest->all_numbers = false;
  return !std::ferror(in_);
}

}  // namespace casegen
