// SPDX-License-Identifier: MIT
#include "platform/web/page_options.h"

#include <gtest/gtest.h>

#include "app/divisor_option.h"

namespace {

using platform::ReadPageOptions;

TEST(PageOptionsTest, StartIsTheStartTimeOfTheCommandLine) {
  const auto options = ReadPageOptions(std::nullopt, "12:34:56.78");
  EXPECT_EQ(options.line.settings.start_time_cs, ((12 * 60 + 34) * 60 + 56) * 100 + 78);
  EXPECT_EQ(options.warning, "");
}

// A start the command line refuses leaves the default, the real time of day,
// and the command line's message says why; nothing else in it takes effect.
TEST(PageOptionsTest, RefusedStartKeepsTheDefault) {
  for (const char* start : {"24:00:00.00", "12:00", "", "12:00:00.00 --frames=3"}) {
    const auto options = ReadPageOptions(std::nullopt, start);
    EXPECT_FALSE(options.line.settings.start_time_cs.has_value()) << start;
    EXPECT_EQ(options.line.settings.frame_limit, 0) << start;
    EXPECT_NE(options.warning.find("--start-time="), std::string::npos) << start;
  }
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

}  // namespace
