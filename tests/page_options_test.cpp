// SPDX-License-Identifier: MIT
#include "platform/web/page_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/divisor_option.h"

namespace {

using platform::ReadPageOptions;

TEST(PageOptionsTest, StartIsTheStartTimeOfTheCommandLine) {
  const auto options = ReadPageOptions(std::nullopt, "12:34:56.78");
  EXPECT_EQ(options.line.settings.start_time_cs, ((12 * 60 + 34) * 60 + 56) * 100 + 78);
  EXPECT_TRUE(options.warnings.empty());
}

// A start the command line refuses leaves the default, the real time of day,
// and the command line's reason is told of the page's parameter; nothing else
// in it takes effect.
TEST(PageOptionsTest, RefusedStartKeepsTheDefault) {
  for (const char* start : {"24:00:00.00", "12:00", "", "12:00:00.00 --frames=3"}) {
    const auto options = ReadPageOptions(std::nullopt, start);
    EXPECT_FALSE(options.line.settings.start_time_cs.has_value()) << start;
    EXPECT_EQ(options.line.settings.frame_limit, 0) << start;
    ASSERT_EQ(options.warnings.size(), 1u) << start;
    EXPECT_EQ(options.warnings[0], "start=" + std::string(start) +
                                       ": expected a time of day HH:MM:SS.cc, such as 12:00:00.00");
  }
}

struct RefusedCase {
  std::string name;
  std::string value;
  std::string reason;  // what the line says was expected
};

void PrintTo(const RefusedCase& test, std::ostream* out) {
  *out << test.name;
}

class RefusedParameterTest : public testing::TestWithParam<RefusedCase> {};

// A parameter holding a control character or longer than any command line
// would take is refused whole, by its own name, for either parameter, and
// the other parameter is still read.
TEST_P(RefusedParameterTest, IsLeftAtItsDefaultAndNamed) {
  const RefusedCase& test = GetParam();
  const auto divisor_refused = ReadPageOptions(test.value, "12:00:00.00");
  EXPECT_EQ(ReadDivisorOption(divisor_refused.line.number_text), 2);
  EXPECT_EQ(divisor_refused.line.settings.start_time_cs, 12 * 60 * 60 * 100);
  EXPECT_EQ(divisor_refused.warnings,
            std::vector<std::string>{"divisor=" + test.value + ": expected " + test.reason});

  const auto start_refused = ReadPageOptions("4", test.value);
  EXPECT_FALSE(start_refused.line.settings.start_time_cs.has_value());
  EXPECT_EQ(ReadDivisorOption(start_refused.line.number_text), 4);
  EXPECT_EQ(start_refused.warnings,
            std::vector<std::string>{"start=" + test.value + ": expected " + test.reason});
}

const std::string TooLong = "1" + std::string(platform::LongestPageParameter, '0');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedParameterTest,
    testing::Values(RefusedCase{"Nul", std::string("4\0junk", 6), "no control characters"},
                    RefusedCase{"LineBreak", "12:00:00.00\n", "no control characters"},
                    RefusedCase{"Escape", "4\x1b[2J", "no control characters"},
                    RefusedCase{"Delete", "4\x7f", "no control characters"},
                    RefusedCase{"C1ControlInUtf8", "4\xc2\x9b", "no control characters"},
                    RefusedCase{"TooLong", TooLong, "at most 256 bytes"},
                    RefusedCase{"TooLongStart",
                                "12:00:00.00" + std::string(platform::LongestPageParameter, ' '),
                                "at most 256 bytes"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Text up to the longest a parameter may be, and characters beyond ASCII that
// are no controls, are taken as they stand.
TEST(PageOptionsTest, LongestAndNonAsciiDivisorsAreRead) {
  const std::string longest(platform::LongestPageParameter, '7');
  EXPECT_EQ(ReadPageOptions(longest, std::nullopt).line.number_text, longest);
  EXPECT_TRUE(ReadPageOptions(longest, std::nullopt).warnings.empty());
  EXPECT_EQ(ReadPageOptions("4\xc2\xa0\xe2\x80\xae", std::nullopt).line.number_text,
            "4\xc2\xa0\xe2\x80\xae");
}

// The divisor is read as the words of a command line are, and never as an option.
TEST(PageOptionsTest, DivisorIsTheTextOfTheNumberRule) {
  struct Case {
    const char* divisor;
    int16_t expected;
  };
  for (const Case& c : {Case{"4", 4}, Case{"2.5", 3}, Case{"300", 256}, Case{"4 5", 2},
                        Case{"abc", 2}, Case{"--frames=3", 2}, Case{"", 2}}) {
    const auto options = ReadPageOptions(c.divisor, std::nullopt);
    EXPECT_EQ(ReadDivisorOption(options.line.number_text), c.expected) << c.divisor;
    EXPECT_EQ(options.line.settings.frame_limit, 0) << c.divisor;
  }
  EXPECT_EQ(ReadDivisorOption(ReadPageOptions(std::nullopt, std::nullopt).line.number_text), 2);
}

struct CalmCase {
  const char* name;
  std::optional<std::string_view> calm;
  bool page_calm;  // as reduced motion or the notice chose
  bool expected;
  const char* warning;  // empty: none
};

void PrintTo(const CalmCase& c, std::ostream* out) {
  *out << c.name;
}

class PageCalmTest : public testing::TestWithParam<CalmCase> {};

// ?calm= says it, or else the page does (reduced motion, or its notice answered).
TEST_P(PageCalmTest, CalmFromTheAddressOrTheBrowser) {
  const CalmCase& c = GetParam();
  const auto options = ReadPageOptions(std::nullopt, "12:00:00.00", c.calm, c.page_calm);
  EXPECT_EQ(options.line.calm, c.expected);
  EXPECT_EQ(options.line.settings.start_time_cs, 12 * 60 * 60 * 100);
  EXPECT_EQ(options.warnings, std::string(c.warning).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.warning});
}

INSTANTIATE_TEST_SUITE_P(
    Page, PageCalmTest,
    testing::Values(CalmCase{"NotAsked", std::nullopt, false, false, ""},
                    CalmCase{"ReducedMotion", std::nullopt, true, true, ""},
                    CalmCase{"Calm", "1", false, true, ""},
                    CalmCase{"NotCalmDespiteReducedMotion", "0", true, false, ""},
                    CalmCase{"Refused", "yes", false, false, "calm=yes: expected 0 or 1"},
                    CalmCase{"RefusedLeavesReducedMotion", "", true, true,
                             "calm=: expected 0 or 1"},
                    CalmCase{"ControlCharacter", "1\n", false, false,
                             "calm=1\n: expected no control characters"}),
    [](const testing::TestParamInfo<CalmCase>& info) { return info.param.name; });

}  // namespace
