// SPDX-License-Identifier: MIT
// Bad command lines, run end to end through the real binary: each gives the
// divisor of the number rule, or for this port's options one line and exit code 2.
#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

// Starts the program with chosen arguments and judges it by exit code, standard output and
// standard error. Tables of cases feed parameterised tests. The bad lines and the option bounds
// both go through RunVgaflow, and both leave the verdict on a refusal to ExpectRefusedInOneLine.
// The help tests take the printed text apart instead: HelpLines splits it, OptionDescriptions
// joins each option's wrapped lines again, and the result is compared with that of a very wide
// terminal. The tests share no changing state, so they can run in any order.
constexpr int UsageError = 2;
// Exit codes from here up are taken as death by a signal, after the shell convention of 128 plus
// the signal number.
constexpr int FirstSignalExit = 128;
constexpr size_t OneMegabyte = 1 << 20;
// One argument may hold at most 128 KiB (MAX_ARG_STRLEN), so a megabyte comes in pieces.
constexpr size_t LongArgumentBytes = 100'000;

// Zero can mark a refusal because the divisors expected of accepted lines start at 1.
struct BadLine {
  std::string name;
  std::vector<std::string> arguments;
  int divisor;  // 0: refused as an option
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadLine& line, std::ostream* out) {
  *out << line.name;
}

#ifdef _WIN32
constexpr size_t WindowsCommandLineCharacters = 32767;
#endif

// Gives 16 arguments of 65,536 digits each, 1,048,576 in all. Each piece stays below the limit for
// one argument, and as several words do not make one number, the expected divisor is 2.
std::vector<std::string> MegabyteInPieces() {
  constexpr size_t Pieces = 16;
  return std::vector<std::string>(Pieces, std::string(OneMegabyte / Pieces, '7'));
}

// Text that is no number is expected to give 2, while a number outside the range goes to the
// nearer end: 256.5 gives 256 and 0.49 gives 1. With --divisor given twice the later value counts,
// but --divisor beside a plain argument is refused in either order. After a bare -- even -h and
// --cycles=3 are number text, so they give 2 instead of acting as options.
std::vector<BadLine> BadLines() {
  return {
      {"Empty", {""}, 2},
      {"OnlySeparators", {" \t\n\x01"}, 2},
      {"MegabyteOfDigits", MegabyteInPieces(), 2},
      {"LongLeadingZeros", {std::string(LongArgumentBytes, '0') + "7"}, 7},
      {"LongNines", {std::string(LongArgumentBytes, '9')}, 256},
      {"InvalidUtf8", {"\xff\xfe\xc3"}, 2},
      {"Utf8DigitLookalike", {"\xef\xbc\x93"}, 2},
      {"HugeExponent", {"1e400"}, 256},
      {"TinyExponent", {"1e-400"}, 2},
      {"HalfAboveLargest", {"256.5"}, 256},
      {"BelowHalf", {"0.49"}, 1},
      {"NegativeZero", {"-0"}, 2},
      {"SignOnly", {"+"}, 2},
      {"PointOnly", {"."}, 2},
      {"ExponentOnly", {"e5"}, 2},
      {"TwoWordsInOne", {"3 4"}, 2},
      {"TabInside", {"3\t"}, 3},
      {"NumberBesideOption", {"--cycles=1", "8"}, 8},
      {"DivisorOption", {"--divisor=7"}, 7},
      {"DivisorOptionApart", {"--divisor", "9"}, 9},
      {"DivisorOptionAboveLargest", {"--divisor=300"}, 256},
      {"DivisorOptionHalf", {"--divisor=2.5"}, 3},
      {"DivisorOptionBelowHalf", {"--divisor=0.4"}, 1},
      {"DivisorOptionNotANumber", {"--divisor=abc"}, 2},
      {"DivisorOptionEmpty", {"--divisor="}, 2},
      {"DivisorOptionTwoWords", {"--divisor=3 4"}, 2},
      {"DivisorOptionTwice", {"--divisor=3", "--divisor=4"}, 4},
      {"DivisorOptionAndArgument", {"--divisor=3", "5"}, 0},
      {"DivisorArgumentAndOption", {"5", "--divisor=3"}, 0},
      {"UnknownOption", {"--option"}, 0},
      {"UnknownOptionWithValue", {"--colour=red"}, 0},
      {"LoneDashes", {"--"}, 2},
      {"NumberAfterDashes", {"--", "5"}, 5},
      {"OptionAfterDashesIsNumberText", {"--", "--cycles=3"}, 2},
      {"HelpAfterDashesIsNumberText", {"--", "-h"}, 2},
      {"NegativeAfterDashes", {"--", "-3"}, 2},
      {"Negative", {"-3"}, 2},
      {"NegativeFraction", {"-0.5"}, 2},
      {"LongerThanH", {"-hh"}, 2},
      {"TwoWordsAfterDashes", {"--", "3", "4"}, 2},
      {"SchemeOutOfRange", {"--scheme=12"}, 0},
      {"SchemeNegative", {"--scheme=-1"}, 0},
      {"FlagWithValue", {"--verbose=yes"}, 0},
      {"MissingValue", {"--scale"}, 0},
      {"FormatInRecordName", {"--record=%s%n.png"}, 0},
      {"TwoNumbersInRecordName", {"--record=f%d%d.png"}, 0},
      {"NegativeCycles", {"--cycles=-1"}, 0},
      {"HugeCycles", {"--cycles=99999999999999999999"}, 0},
      {"TimeOutOfRange", {"--start-time=25:61:61.99"}, 0},
      {"NewlineInValue", {"--scale=1\n2"}, 0},
      {"LongValue", {"--refresh=" + std::string(LongArgumentBytes, '6')}, 0},
      {"InvalidUtf8Option", {"--\xff\xfe"}, 0},
      {"ZeroRefresh", {"--refresh=0"}, 0},
      {"WindowIdNotANumber", {"--window-id=0xzz"}, 0},
      {"WindowIdZero", {"--window-id=0"}, 0},
      {"WindowIdBeyond32Bits", {"--window-id=0x100000000"}, 0},
      {"RootWithTheHeadlessBackend", {"--root"}, 0},
      {"UnknownExitScreen", {"--exit-screen=printer"}, 0},
  };
}

// Refused as an option: exit code 2, one readable line naming it, nothing run.
void ExpectRefusedInOneLine(const ProgramResult& result) {
  // Without a line end, find returns npos and first_line becomes the whole text. The comparison
  // below then fails, because it expects a line end after it.
  const std::string first_line = result.err.substr(0, result.err.find('\n'));
  EXPECT_EQ(result.exit_code, UsageError);
  // This one comparison rejects a missing line end, a second line and an empty message.
  EXPECT_EQ(result.err, first_line + "\n") << "not exactly one line";
  EXPECT_TRUE(first_line.starts_with("vgaflow: --")) << first_line;
  // The case with a value of 100,000 digits depends on this limit: a message that repeated the
  // whole value would fail here.
  EXPECT_LE(first_line.size(), 300u) << "the line should stay readable";
  EXPECT_TRUE(result.out.empty());
}

class BadCommandLine : public testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, GivesTheRuleDivisorOrOneLine) {
  const BadLine& line = GetParam();
  // These come before the case's own arguments, since after a case's bare -- they would be read as
  // number text. One cycle keeps accepted runs short, --verbose writes the divisor line checked
  // below, and the --root case needs the headless backend to be refused.
  std::vector<std::string> arguments = {"--backend=headless", "--cycles=1", "--verbose"};
  arguments.insert(arguments.end(), line.arguments.begin(), line.arguments.end());
#ifdef _WIN32
  // Counts three characters more for each argument, enough for a pair of quotes and a space. The
  // 16 pieces of the megabyte alone come to 16 * 65,539 = 1,048,624, far above the limit, so that
  // case is skipped on Windows.
  size_t length = 0;
  for (const std::string& argument : arguments) {
    length += argument.size() + 3;
  }
  if (length > WindowsCommandLineCharacters) {
    GTEST_SKIP() << "longer than a Windows command line";
  }
#endif
  const auto result = RunVgaflow(arguments);
  // An ASSERT, so that after a crash the test stops here and does not go on to compare output that
  // was cut short.
  ASSERT_LT(result.exit_code, FirstSignalExit) << "the program died from a signal";
  if (line.divisor == 0) {
    ExpectRefusedInOneLine(result);
    return;
  }
  // The message is cut to 1000 characters because a verbose run may write much more than helps in
  // a failure report.
  EXPECT_EQ(result.exit_code, 0) << result.err.substr(0, 1000);
  // The divisor has to be the very first line of the log, compared whole: for --divisor=2.5 it is
  // "0 0.000 divisor 3".
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "0 0.000 divisor " + std::to_string(line.divisor));
}

// Each option's values at the ends of its range, taken, and the first beyond
// them on either side, refused in one line.
struct Bounds {
  // Becomes the last part of the test's name, so it must be unique in the table and hold no spaces
  // or punctuation.
  std::string name;
  std::string option;
  std::vector<std::string> taken;
  std::vector<std::string> refused;
};

void PrintTo(const Bounds& bounds, std::ostream* out) {
  *out << bounds.name;
}

class OptionBounds : public testing::TestWithParam<Bounds> {};

// Each value gets a run of its own, so a refusal can be blamed on that value alone. The checks
// inside are EXPECTs, so one wrong bound does not hide the others.
TEST_P(OptionBounds, TakeTheEndsAndRefuseWhatLiesBeyond) {
  const Bounds& bounds = GetParam();
  // Either limit ends the run, so that the largest of the other is harmless.
  const std::vector<std::string> run = {"--backend=headless", "--cycles=1", "--frames=3"};
  for (const std::string& value : bounds.taken) {
    std::vector<std::string> arguments = run;
    // Joined with an equals sign so that a value such as -1 stays part of its option, as in
    // --scheme=-1, and is not an argument by itself.
    arguments.push_back(bounds.option + "=" + value);
    const auto result = RunVgaflow(arguments);
    EXPECT_EQ(result.exit_code, 0) << arguments.back() << ": " << result.err.substr(0, 300);
  }
  for (const std::string& value : bounds.refused) {
    std::vector<std::string> arguments = run;
    arguments.push_back(bounds.option + "=" + value);
    // ExpectRefusedInOneLine does not know which option it judges; the trace adds, say, --scale=17
    // to its failures.
    SCOPED_TRACE(arguments.back());
    ExpectRefusedInOneLine(RunVgaflow(arguments));
  }
}

// 9223372036854775807 is the largest signed 64-bit number, and the refused value is one more. The
// start times go beyond the range in one field at a time, so hours, minutes and seconds are each
// checked separately.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, OptionBounds,
    testing::Values(
        Bounds{"Scale", "--scale", {"1", "16"}, {"0", "17"}},
        Bounds{"Frames", "--frames", {"1", "9223372036854775807"}, {"0", "9223372036854775808"}},
        Bounds{"Cycles", "--cycles", {"1", "9223372036854775807"}, {"0", "9223372036854775808"}},
        Bounds{"Scheme", "--scheme", {"0", "11"}, {"-1", "12"}},
        Bounds{"Refresh",
               "--refresh",
               {"1", "1000", "1.000000", "999.999999"},
               {"0.999999", "1000.000001"}},
        Bounds{"StartTime",
               "--start-time",
               {"00:00:00.00", "23:59:59.99"},
               {"24:00:00.00", "23:60:00.00", "23:59:60.00", "-0:00:00.00"}}),
    [](const testing::TestParamInfo<Bounds>& info) { return info.param.name; });

// -h anywhere before a bare -- is --help: the usage text, exit 0, and no display.
class HelpCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HelpCommandLine, ShowsTheUsageAndExits) {
  const auto result = RunVgaflow(GetParam());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("usage: vgaflow ")) << result.out.substr(0, 200);
  EXPECT_TRUE(result.err.empty()) << result.err;
  // The flashing is told before the options, in the paragraph read first.
  const std::string first_paragraph = result.out.substr(0, result.out.find("\n\n"));
  // If the text had no blank line, first_paragraph would be the whole output and the words would
  // be found anywhere in it.
  for (const char* word : {"flashes", "seizures", "epilepsy", "--calm"}) {
    EXPECT_NE(first_paragraph.find(word), std::string::npos) << word << " in:\n" << first_paragraph;
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, HelpCommandLine,
                         testing::Values(std::vector<std::string>{"-h"},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"5", "-h"},
                                         std::vector<std::string>{"-h", "--", "5"},
                                         std::vector<std::string>{"--backend=headless", "-h"}));

// --help's lines as written to a pipe, or to a terminal (whose line ends are CR LF).
std::vector<std::string> HelpLines(const ProgramResult& result) {
  std::vector<std::string> lines;
  std::istringstream text(result.out);
  for (std::string line; std::getline(text, line);) {
    // getline cuts at the line feed and leaves the carriage return. Left in place it would count
    // as a column, and a blank line would no longer be empty, which OptionDescriptions relies on
    // to see the end of the options.
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Every option's description with its line breaks taken out, by option.
std::map<std::string, std::string> OptionDescriptions(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> descriptions;
  // Points into the map while lines are added to the current option. This holds because inserting
  // into a std::map does not move its other entries.
  std::string* description = nullptr;
  bool in_options = false;
  for (const std::string& line : lines) {
    if (line == "Options:") {
      in_options = true;
    } else if (line.empty()) {
      in_options = false;
    } else if (in_options && line.starts_with("  --")) {
      // The whole line with its indent is the key. The entry is made at once, so an option without
      // a description stays in the map as an empty text and the test can report it.
      description = &descriptions[line];
    } else if (in_options && description != nullptr && line.starts_with("      ")) {
      *description += (description->empty() ? "" : " ") + line.substr(6);
    } else if (in_options) {
      // Records the failure and carries on, so the remaining lines are still read.
      ADD_FAILURE() << "a line outside an option's entry: " << line;
    }
  }
  return descriptions;
}

// The two widths differ where the terminal is very narrow: at 20 columns the help is still
// expected to fill 50.
struct HelpWidth {
  std::string name;
  int terminal_columns;  // 0: standard output is a pipe
  size_t filled_columns;
};

void PrintTo(const HelpWidth& width, std::ostream* out) {
  *out << width.name;
}

// Option descriptions fill the lines up to 80 columns, or a terminal's width
// when shown on one, and lose no word to the wrapping.
class HelpWrapping : public testing::TestWithParam<HelpWidth> {};

TEST_P(HelpWrapping, FillsTheLinesUpToTheWidth) {
  const HelpWidth& width = GetParam();
#ifdef _WIN32
  GTEST_SKIP() << "told apart from a pipe on a pseudo-terminal, which the tests have on Linux";
#endif
  const ProgramResult result = width.terminal_columns == 0
                                   ? RunVgaflow({"--help"})
                                   : RunVgaflowOnPty({"--help"}, width.terminal_columns, 25);
  ASSERT_EQ(result.exit_code, 0);
  const std::vector<std::string> lines = HelpLines(result);
  // The longest line must come within 10 columns of the width: for 80 columns, between 70 and 80
  // characters. The upper limit alone would also accept lines wrapped far too early.
  size_t longest = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), width.filled_columns) << line;
    longest = std::max(longest, line.size());
  }
  // The longest description would reach past 120 columns unwrapped.
  EXPECT_GE(longest, width.filled_columns - 10) << "the lines are wrapped shorter than needed";

  const auto descriptions = OptionDescriptions(lines);
  // Guards the comparison below, which two empty maps would pass if the options were not found at
  // all.
  EXPECT_TRUE(descriptions.contains("  --backend=auto|window|terminal|headless"));
  // A terminal of 1000 columns gives the reference text. Comparing whole maps shows a lost option,
  // a lost word or a changed space.
  const auto unwrapped = OptionDescriptions(HelpLines(RunVgaflowOnPty({"--help"}, 1000, 25)));
  EXPECT_EQ(descriptions, unwrapped);
  for (const auto& [option, description] : unwrapped) {
    EXPECT_FALSE(description.empty()) << option;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, HelpWrapping,
    testing::Values(HelpWidth{"Pipe", 0, 80}, HelpWidth{"WideTerminal", 120, 120},
                    HelpWidth{"NarrowTerminal", 60, 60}, HelpWidth{"TinyTerminal", 20, 50}),
    [](const testing::TestParamInfo<HelpWidth>& info) { return info.param.name; });

// The case's name replaces the default number, so a failure or a test filter names the case
// directly.
INSTANTIATE_TEST_SUITE_P(EndToEnd, BadCommandLine, testing::ValuesIn(BadLines()),
                         [](const testing::TestParamInfo<BadLine>& info) {
                           return info.param.name;
                         });

}  // namespace
