// --run's judging: the token comparison against the obvious split on white
// space, and the list of solutions with its slips.

#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace casegen {
namespace {

// Reference split for the random test. A token is pushed only when it is not empty, so runs of
// blanks and blanks at either end add nothing: " 1  2\n" gives "1" and "2". A character other than
// these six, a NUL included, belongs to a token.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
        c == '\r') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // A last token with no blank after it is still pending when the loop ends.
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// The output fed in pieces of `piece` bytes, the answer given in pieces of
// `answer_piece` (0: at random, up to 7).
bool Matches(const std::string& output, const std::string& answer,
             std::size_t piece = 1, std::size_t answer_piece = 1,
             std::mt19937* random = nullptr) {
  // Lives outside the callback because each call must resume where the previous one stopped.
  std::size_t given = 0;
  TokenMatch match([&](char* data, std::size_t size) -> std::size_t {
    std::size_t n = answer_piece != 0 ? answer_piece : (*random)() % 7 + 1;
    // Capped by the room offered and by what is left of the answer. Once the answer is used up
    // this is 0, which tells the matcher that it has ended.
    n = std::min({n, size, answer.size() - given});
    std::copy_n(answer.data() + given, n, data);
    given += n;
    return n;
  });
  for (std::size_t at = 0; at < output.size();) {
    // A `piece` or `answer_piece` of 0 draws from `random`, so the default null pointer is valid
    // only when both are nonzero.
    std::size_t n = piece != 0 ? piece : (*random)() % 7 + 1;
    n = std::min(n, output.size() - at);
    match.Feed(output.data() + at, n);
    at += n;
  }
  // Asked only after the last piece: output "42" against "42 43" shows no difference until the
  // output is known to be over.
  return match.Matches();
}

TEST(TokenMatchTest, Table) {
  const struct {
    std::string output;
    std::string answer;
    bool matches;
  } kCases[] = {
      {"42\n", "42", true},
      {"42", "42\n", true},
      {"  42 \r\n\n", "42", true},
      {"\t42", "42", true},
      {"", "", true},
      {"\n \t", "", true},
      {"042\n", "42", false},
      {"4 2", "42", false},
      {"42", "4 2", false},
      {"42 43", "42", false},
      {"42", "42 43", false},
      {"", "42", false},
      {"42", "", false},
      {"1\n2\r\n3", "1 2 3", true},
      {"1 2 3 ", "1\t2\n3", true},
      {"1 2 4", "1 2 3", false},
      {"4\v2", "4\f2", true},
      {std::string("42\0", 3), "42", false},
  };
  for (const auto& c : kCases) {
    // Pieces of 1 cut every longer token, while 100 exceeds every text here and so passes each
    // whole.
    for (std::size_t piece : {1, 2, 100}) {
      EXPECT_EQ(Matches(c.output, c.answer, piece, piece), c.matches)
          << '"' << c.output << "\" against \"" << c.answer << "\", pieces "
          << piece;
    }
  }
}

TEST(TokenMatchTest, AgainstTheSplitOnWhiteSpace) {
  std::mt19937 random(2027);
  const char kAlphabet[] = "12 \n\t\r";
  for (int round = 0; round < 20000; ++round) {
    std::string output, answer;
    const int length = static_cast<int>(random() % 12);
    // Six characters can be drawn; the array's closing NUL, at index 6, cannot.
    for (int i = 0; i < length; ++i) answer += kAlphabet[random() % 6];
    // Half the outputs are the answer with its blanks changed, so that
    // matches are common.
    if (round % 2 == 0) {
      for (char c : answer) {
        // Each blank becomes zero to two spaces and then a newline. The newline keeps neighbouring
        // tokens apart, so "1 2" may become "1\n2" but never "12".
        output += c == '1' || c == '2' ? std::string(1, c)
                                       : std::string(random() % 3, ' ') + "\n";
      }
    } else {
      const int out_length = static_cast<int>(random() % 12);
      for (int i = 0; i < out_length; ++i) output += kAlphabet[random() % 6];
    }
    EXPECT_EQ(Matches(output, answer, 0, 0, &random),
              Tokens(output) == Tokens(answer))
        << '"' << output << "\" against \"" << answer << '"';
  }
}

TEST(TokenMatchTest, FixedRoomForAnyOutput) {
  // Output past the first difference is only passed over.
  TokenMatch match([](char*, std::size_t) -> std::size_t { return 0; });
  // 1024 blocks of 65,536 bytes make one token of 64 MiB, against an answer that is empty from the
  // first request.
  const std::string block(1 << 16, '7');
  for (int i = 0; i < 1024; ++i) match.Feed(block.data(), block.size());
  EXPECT_FALSE(match.Matches());
}

TEST(SolutionListTest, LinesAndSlips) {
  std::vector<Solution> solutions;
  // Comment lines and blank lines yield no entry. Quotes group words without ending them, so "a
  // b"c is the single argument a bc, and the carriage return before the newline is not part of it.
  ASSERT_TRUE(ParseSolutionList("# the right one\n"
                                "AC ./right\n"
                                "\n"
                                "   \t\n"
                                "WA python3 'my wrong.py' \"a b\"c\r\n"
                                "TLE\t./slow -x\n",
                                "list", &solutions)
                  .ok());
  // Stops the test here on a wrong size, since the indexing below would run past the end.
  ASSERT_EQ(solutions.size(), 3u);
  EXPECT_EQ(solutions[0].expected, Verdict::kAccepted);
  EXPECT_EQ(solutions[0].command, std::vector<std::string>{"./right"});
  EXPECT_EQ(solutions[1].expected, Verdict::kWrongAnswer);
  EXPECT_EQ(solutions[1].command,
            (std::vector<std::string>{"python3", "my wrong.py", "a bc"}));
  EXPECT_EQ(solutions[2].command, (std::vector<std::string>{"./slow", "-x"}));

  // Messages are compared whole. Lines count from 1, and a list with no command at all is reported
  // without a line number. Verdicts are case-sensitive: "ac" is refused.
  const struct {
    const char* text;
    const char* message;
  } kSlips[] = {
      {"AC ./a\nOK ./b\n",
       "list:2: expected a verdict (AC, WA, TLE, MLE, OLE or RE), got "
       "\"OK\""},
      {"TLE\n", "list:1: no command after the verdict"},
      {"AC 'unclosed\n", "list:1: no closing '"},
      {"# nothing\n\n", "list: no command in the list"},
      {"ac ./a\n",
       "list:1: expected a verdict (AC, WA, TLE, MLE, OLE or RE), got "
       "\"ac\""},
  };
  for (const auto& slip : kSlips) {
    std::vector<Solution> none;
    const Status status = ParseSolutionList(slip.text, "list", &none);
    EXPECT_EQ(status.kind(), Status::Kind::kBadParams) << slip.text;
    EXPECT_EQ(status.message(), slip.message);
  }
}

}  // namespace
}  // namespace casegen
