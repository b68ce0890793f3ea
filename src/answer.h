#ifndef CASEGEN_ANSWER_H_
#define CASEGEN_ANSWER_H_

// --answer: the reference answer of a hand-made case.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace casegen {

// What reading one hand-made case came to.
struct HandMadeAnswer {
  enum class Kind { kAnswer, kMalformed, kReadError };
  Kind kind = Kind::kAnswer;
  std::int64_t answer = 0;  // kAnswer
  std::int64_t line = 0;    // kMalformed: the line of the slip, from 1
  std::string reason;       // kMalformed: the slip; kReadError: why
};

// Reads a case from `in` to its end, in any layout of white space (blanks,
// tabs, LF or CR LF, a final line end or none): the value count, the sum
// limit, then that many values from 1 to 2^63 - 1 (none for a count of 0
// or less), decimal integers with an optional sign, and nothing more.
// Answers it as a run would: the stretches whose sum is at most the limit,
// modulo 1000000007.
HandMadeAnswer AnswerHandMadeCase(std::FILE* in);

// A hand-made case as read: its header, and max(count, 0) values, at most
// kMaxCount (params.h).
struct HandMadeCase {
  std::int64_t count = 0;
  std::int64_t limit = 0;
  std::vector<std::int64_t> values;
};

// Reads and answers a case as AnswerHandMadeCase does, and keeps it in
// *read: whole where the answer is kAnswer, else in part.
HandMadeAnswer ReadHandMadeCase(std::FILE* in, HandMadeCase* read);

}  // namespace casegen

#endif  // CASEGEN_ANSWER_H_
