// SPDX-License-Identifier: MIT
#include "platform/terminal/answer_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Feeds AnswerFilter terminal input in timed pieces and checks that status answers are counted and
// removed while key bytes come through unchanged and in order. Times are plain numbers passed to
// Take, so the tests reach the hold limit without sleeping. The table covers whole and split
// sequences; the last test follows one held start across the limit.
constexpr int64_t Hold = AnswerFilter::HoldNs;

struct Piece {
  std::string bytes;
  // Pieces without a time all arrive at 0, so no hold runs out between them.
  int64_t at_ns = 0;
};

struct FilterCase {
  std::string name;
  std::vector<Piece> pieces;  // read one after another
  std::string keys;           // what the key decoder is given, once nothing more comes
  int answers = 0;
};

// GoogleTest finds this by argument type and prints the name instead of the raw escape bytes.
void PrintTo(const FilterCase& test, std::ostream* out) {
  *out << test.name;
}

class AnswerFilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(AnswerFilterTable, TakesOutTheAnswersAndKeepsTheKeysInOrder) {
  const FilterCase& test = GetParam();
  AnswerFilter filter;
  std::string keys;
  int answers = 0;
  int64_t last_ns = 0;
  for (const Piece& piece : test.pieces) {
    answers += filter.Take(piece.bytes, piece.at_ns, keys);
    last_ns = piece.at_ns;
  }
  // An empty read one full Hold after the last piece releases what is still held; without it
  // AltBracket would end with no keys.
  answers += filter.Take({}, last_ns + Hold, keys);
  EXPECT_EQ(answers, test.answers);
  EXPECT_EQ(keys, test.keys);
}

// Only 0 or 3 before the "n" makes an answer here; "\x1b[5n" stays a key sequence. In the last
// case "0n" arrives exactly at Hold and still completes the held start.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AnswerFilterTable,
    testing::Values(
        FilterCase{"AnswerAlone", {{"\x1b[0n"}}, "", 1},
        FilterCase{"FaultAnswer", {{"\x1b[3n"}}, "", 1},
        FilterCase{"KeysAroundAnAnswer", {{"a\x1b[0nb"}}, "ab", 1},
        FilterCase{"KeyBetweenTwoAnswers", {{"\x1b[0n"}, {"x"}, {"\x1b[0n"}}, "x", 2},
        FilterCase{"AnswersBackToBack", {{"\x1b[0n\x1b[0n\x1b[3n"}}, "", 3},
        FilterCase{"AnswerInPieces", {{"\x1b"}, {"[0"}, {"n"}}, "", 1},
        FilterCase{"AnswerSplitAfterAKey", {{"q\x1b["}, {"0nw"}}, "qw", 1},
        FilterCase{"CursorKey", {{"\x1b[A"}}, "\x1b[A", 0},
        FilterCase{"FunctionKey", {{"\x1b[15~"}}, "\x1b[15~", 0},
        FilterCase{"CursorKeyInPieces", {{"\x1b["}, {"A"}}, "\x1b[A", 0},
        FilterCase{"EscapeThenAnswer", {{"\x1b\x1b[0n"}}, "\x1b", 1},
        FilterCase{"AltBracket", {{"\x1b["}}, "\x1b[", 0},
        FilterCase{"OtherReport", {{"\x1b[5n"}}, "\x1b[5n", 0},
        FilterCase{"LoneEscapeGivenOnAfterTheWait", {{"\x1b", 0}, {"", Hold}}, "\x1b", 0},
        FilterCase{
            "AnswerCompletedWithinTheWait", {{"\x1b[", 0}, {"", Hold - 1}, {"0n", Hold}}, "", 1}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// A possible answer is not held for good: the key that begins like one
// reaches the decoder once the wait is over, not only when more input comes.
TEST(AnswerFilter, GivesOnAHeldStartOnceNothingMoreCame) {
  AnswerFilter filter;
  std::string keys;
  EXPECT_EQ(filter.Take("\x1b[", 0, keys), 0);
  EXPECT_EQ(keys, "");
  // One nanosecond short of Hold must release nothing, while the next call, at exactly Hold, must;
  // together they fix the limit as inclusive.
  EXPECT_EQ(filter.Take({}, Hold - 1, keys), 0);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(filter.Take({}, Hold, keys), 0);
  EXPECT_EQ(keys, "\x1b[");
}

}  // namespace
}  // namespace platform
