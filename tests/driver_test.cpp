// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/divisor_option.h"
#include "app/driver.h"
#include "app/run_state.h"
#include "screen/services.h"
#include "support/case_name.h"
#include "support/core_globals.h"
#include "support/fake_machine.h"

namespace {

// Checks how a command line becomes the divisor, and how the display runs from its start to its
// end. The first part is a table of texts passed to ReadDivisorOption. The second runs RunDisplay
// on a FakeMachine, which supplies the random draws and key presses a test prepares and records
// calls, retraces and log lines. Draws and keys must therefore be set before Run, which returns
// once the program has ended; the checks then read the machine's records and the program's
// globals.
struct DivisorCase {
  std::string command_line;
  int16_t divisor;
};

// PrintToString quotes the text and escapes control characters, so a case with tabs or an empty
// line can be read in a report.
void PrintTo(const DivisorCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.command_line) << " gives " << c.divisor;
}

class DivisorOptionTest : public testing::TestWithParam<DivisorCase> {};

TEST_P(DivisorOptionTest, GivesTheDivisor) {
  EXPECT_EQ(ReadDivisorOption(GetParam().command_line), GetParam().divisor)
      << "command line \"" << GetParam().command_line << "\"";
}

// Halves round up: 2.5 and 25e-1 give 3, while 1.4 gives 1. Zero, negative numbers and unreadable
// text give 2. Spaces and control characters before a number are skipped, but other text after it,
// as in 3x, spoils it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DivisorOptionTest,
    testing::Values(DivisorCase{"", 2}, DivisorCase{"3", 3}, DivisorCase{"2.5", 3},
                    DivisorCase{"0.5", 1}, DivisorCase{"1.4", 1}, DivisorCase{".5", 1},
                    DivisorCase{"+4", 4}, DivisorCase{"1e2", 100}, DivisorCase{"256", 256},
                    DivisorCase{"0", 2}, DivisorCase{"-3", 2}, DivisorCase{"abc", 2},
                    DivisorCase{"3x", 2}, DivisorCase{"1,5", 2}, DivisorCase{"5e", 2},
                    DivisorCase{"3 4", 2}, DivisorCase{" \t 7\x01", 7}, DivisorCase{"5.", 2},
                    DivisorCase{"1E+1", 10}, DivisorCase{"25e-1", 3}, DivisorCase{"-0", 2},
                    DivisorCase{"+", 2}, DivisorCase{".", 2}, DivisorCase{"e5", 2},
                    // Out of 1..256 after rounding: kept at the nearer end.
                    DivisorCase{"0.49", 1}, DivisorCase{"256.5", 256}, DivisorCase{"1e400", 256},
                    DivisorCase{"1e-400", 2}, DivisorCase{"99999", 256}),
    [](const testing::TestParamInfo<DivisorCase>& info) {
      // The raw command lines hold characters that a test name may not have, and one is empty, so
      // they are spelled out.
      return SpelledName(info.param.command_line);
    });

// Runs the display on the fake machine until the program ends.
class DriverTest : public testing::Test {
 protected:
  // The frame buffer is a global and would otherwise keep the picture of an earlier test in the
  // same process.
  void SetUp() override { FrameBuffer.fill(0); }

  // The display ends by throwing ProgramEnded, and a run that ends in another way fails. With the
  // default limit of 0, a test has to supply the keys that end it.
  void Run(const std::string& command_line = "", int64_t cycle_limit = 0,
           SchemeChoice schemes = {}) {
    EXPECT_THROW(RunDisplay(command_line, cycle_limit, schemes), ProgramEnded);
  }

  // Presses keys during the fade-out of the given cycle.
  void PressDuringFade(int cycle, std::vector<uint8_t> keys) {
    // May be called once for each cycle. Every call installs the same handler again, and as that
    // goes through the whole list, the keys of earlier calls still count.
    fade_keys_.push_back({cycle, std::move(keys)});
    machine_.on_delay = [this](int64_t delay) {
      for (const auto& [cycle, keys] : fade_keys_) {
        // Counts 255 delays to a cycle and picks the hundredth: number 100 for cycle 1, number 355
        // for cycle 2. If the number of delays in a cycle changes, this must change too.
        if (delay == (cycle - 1) * 255 + 100) {
          machine_.keys.insert(machine_.keys.end(), keys.begin(), keys.end());
        }
      }
    };
  }

  // Takes one such call as one cycle, so it holds as long as nothing else in a cycle makes a call
  // that starts the same way.
  size_t Cycles() const { return machine_.CallsStartingWith("dac 0 256").size(); }

  // Declared first, so it is built before the machine and destroyed after it. Keep that order.
  const CoreGlobals saved_;
  FakeMachine machine_;
  std::vector<std::pair<int, std::vector<uint8_t>>> fade_keys_;
};

TEST_F(DriverTest, EscapeDuringTheFadeEndsAfterTheCycle) {
  PressDuringFade(1, {0x1B});
  Run();
  EXPECT_EQ(Cycles(), 1u);
  // A full cycle's retraces show that Escape did not cut the picture short.
  EXPECT_EQ(machine_.retraces, RetracesPerCycle);
  EXPECT_TRUE(std::all_of(FrameBuffer.begin(), FrameBuffer.end(), [](uint8_t p) { return p == 0; }))
      << "the screen is cleared before the exit";
  EXPECT_EQ(LastKey, 0x1B);
}

// Escape in the second fade is needed to end the run, as the first key is used up without effect.
TEST_F(DriverTest, AnotherKeyDuringTheFadeIsDroppedAndTheNextCycleRuns) {
  PressDuringFade(1, {'x'});
  PressDuringFade(2, {0x1B});
  Run();
  EXPECT_EQ(Cycles(), 2u);
  EXPECT_EQ(machine_.retraces, 2 * RetracesPerCycle);
}

TEST_F(DriverTest, ASecondWaitingKeyEndsTheNextCycleAfterItsFirstSegment) {
  PressDuringFade(1, {'x', 'y'});
  Run();
  EXPECT_EQ(Cycles(), 2u);
  // The fade takes x and leaves y waiting, which stops the second cycle after a single retrace.
  EXPECT_EQ(machine_.retraces, RetracesPerCycle + 1);
}

TEST_F(DriverTest, AKeyWithoutACharacterCodeLeavesItsScanCodeForTheNextCycle) {
  // Such a key arrives as two bytes, a zero and then its scan code. The fade takes the zero, and
  // the scan code acts like a second waiting key.
  PressDuringFade(1, {0, 0x3B});
  Run();
  EXPECT_EQ(Cycles(), 2u);
  EXPECT_EQ(machine_.retraces, RetracesPerCycle + 1);
  EXPECT_EQ(LastKey, 0);
  EXPECT_TRUE(machine_.keys.empty()) << "the exit screen drains the scan code";
}

TEST_F(DriverTest, CycleLimitActsAsEscapeAndTheLogTellsEachStep) {
  // Used in order: scheme 7, then b=100, s=2, k=2, x0=10 and y0=5, then s=1 and k=3 for the second
  // figure. Each k is one more than its draw.
  machine_.draws = {7, 100, 2, 1, 10, 5, 1, 2};
  Run("4", 1);
  EXPECT_EQ(Cycles(), 1u);
  EXPECT_EQ(UpdateDivisor, 4);
  EXPECT_EQ(machine_.log, (std::vector<std::string>{"divisor 4", "cycle 1 scheme 7",
                                                    "figure 1 b=100 s=2 k=2 x0=10 y0=5",
                                                    "figure 2 s=1 k=3", "fade"}));
  const std::vector<std::string> start(machine_.calls.begin(), machine_.calls.begin() + 5);
  EXPECT_EQ(start,
            (std::vector<std::string>{"mode 19", "reseed", "random 12", "dac 0 256", "reseed"}));
}

// The fixed scheme replaces the drawn one, and the draw still happens, so the
// figures' draws that follow are the same as without it.
TEST_F(DriverTest, AFixedSchemeReplacesTheDrawnOneAndKeepsTheDraw) {
  // If the scheme's draw were left out, the 7 would go to the first figure and the log would show
  // b=7.
  machine_.draws = {7, 100, 2, 1, 10, 5, 1, 2};
  Run("", 1, {.fixed = 3, .calm = false});
  EXPECT_EQ(SchemeIndex, 3);
  EXPECT_EQ(machine_.log, (std::vector<std::string>{"divisor 2", "cycle 1 scheme 3",
                                                    "figure 1 b=100 s=2 k=2 x0=10 y0=5",
                                                    "figure 2 s=1 k=3", "fade"}));
  const std::vector<std::string> start(machine_.calls.begin(), machine_.calls.begin() + 4);
  EXPECT_EQ(start, (std::vector<std::string>{"mode 19", "reseed", "random 12", "dac 0 256"}));
}

struct CalmCase {
  std::string name;
  int16_t drawn;
  SchemeChoice schemes;
  std::string cycle_line;
};

void PrintTo(const CalmCase& calm, std::ostream* out) {
  *out << calm.name;
}

// Takes the parameter through WithParamInterface because DriverTest already brings the
// testing::Test base, which TestWithParam would add a second time.
class CalmDriverTest : public DriverTest, public testing::WithParamInterface<CalmCase> {};

// A calm run shows the scheme of random colours as the smooth hue wheel, drawn
// or fixed, and says so in the log; every other scheme stays as it is. No
// colour is drawn, and the figures draw what they would have drawn.
TEST_P(CalmDriverTest, ShowsTheFlashingSchemeAsASmoothOne) {
  const CalmCase& calm = GetParam();
  machine_.draws = {calm.drawn, 100, 2, 1, 10, 5, 1, 2};
  Run("", 1, calm.schemes);
  // The expected line itself tells whether the scheme is replaced, so the cases need no separate
  // flag.
  const bool replaced = calm.cycle_line.find("instead") != std::string::npos;
  EXPECT_EQ(machine_.log, (std::vector<std::string>{"divisor 2", calm.cycle_line,
                                                    "figure 1 b=100 s=2 k=2 x0=10 y0=5",
                                                    "figure 2 s=1 k=3", "fade"}));
  // Without a replacement the fixed scheme goes before the drawn one: fixed 8 with 4 drawn gives
  // 8.
  EXPECT_EQ(SchemeIndex, replaced ? CalmScheme : calm.schemes.fixed.value_or(calm.drawn));
  EXPECT_TRUE(machine_.CallsStartingWith("random 64").empty()) << "random colours were drawn";
}

// Drawing scheme 1 gives the same scheme as a replacement does, but its line must not say
// "instead".
INSTANTIATE_TEST_SUITE_P(
    Schemes, CalmDriverTest,
    testing::Values(
        CalmCase{"DrawnRandomColours",
                 4,
                 {.fixed = std::nullopt, .calm = true},
                 "cycle 1 scheme 1 (calm, instead of 4)"},
        CalmCase{"FixedRandomColours",
                 7,
                 {.fixed = 4, .calm = true},
                 "cycle 1 scheme 1 (calm, instead of 4)"},
        CalmCase{"DrawnSmoothScheme", 7, {.fixed = std::nullopt, .calm = true}, "cycle 1 scheme 7"},
        CalmCase{"DrawnHueWheel", 1, {.fixed = std::nullopt, .calm = true}, "cycle 1 scheme 1"},
        CalmCase{"FixedSmoothScheme", 4, {.fixed = 8, .calm = true}, "cycle 1 scheme 8"}),
    [](const testing::TestParamInfo<CalmCase>& info) { return info.param.name; });

}  // namespace
