#ifndef CASEGEN_MISTAKES_H_
#define CASEGEN_MISTAKES_H_

// The classic wrong solutions of the problem, in one table: each one's
// name, what it does, its verdict kind and its program, a short C program
// that is the reference solution but for its one mistake. The report
// simulates them; the manual's section, the README's table and the
// installed programs are written from this table.

#include <string>

#include "verdict.h"

namespace casegen {

// The mistakes, in the order of the table and of the report.
enum class Mistake {
  kNoMod,
  kCount32,
  kSum32,
  kValue32,
  kStrict,
  kSum64,
  kPrefix64,
  kUnsignedLimit,
  kUnguarded,
  kQuadratic,
  kBrute,
};
inline constexpr int kMistakes = static_cast<int>(Mistake::kBrute) + 1;

// How a case gives a mistake away is the verdict a judge gives its
// program (verdict.h): what it prints differs from the answer (kWrongAnswer),
// it reads outside the values (kRuntimeError), or it takes too long
// (kTimeLimit).

struct MistakeEntry {
  Mistake mistake;
  const char* name;  // "nomod": as the report names it; its file's stem
  Verdict verdict;
  // One or two sentences of plain ASCII; code between backquotes.
  const char* does;
  // The program after kMistakePrelude: its first line the comment
  // "/* NAME */", every line ending in a line end.
  const char* program;
};

// The lines every program starts with.
extern const char kMistakePrelude[];

const MistakeEntry& EntryOf(Mistake mistake);
const char* MistakeName(Mistake mistake);
Verdict VerdictOf(Mistake mistake);

// "wrong answer", "run-time error", "time limit exceeded", ...: the
// verdict in words, as the manual and the README name it.
const char* VerdictWords(Verdict verdict);

// The whole program as a C file: the prelude and the program.
std::string ProgramFile(Mistake mistake);

}  // namespace casegen

#endif  // CASEGEN_MISTAKES_H_
