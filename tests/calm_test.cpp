// SPDX-License-Identifier: MIT
// --calm, end to end: the frames of a headless run, read back from the PNGs it
// records, measured as the flash guidelines measure a screen: the share of it
// whose relative luminance changes by 0.1 or more from one frame to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/child_process.h"
#include "support/png_decode.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

// From this start the second and third cycles draw the scheme of random colours.
constexpr const char* StartTime = "--start-time=12:00:00.00";
constexpr int64_t TicksPerCycle = RetracesPerCycle;
constexpr int64_t Cycles = 3;
// A screen whose every lit pixel changes at a palette step flashes over the
// lit share of the picture, a tenth and more once a figure is drawn; the
// smooth schemes change a few percent at most.
constexpr double FlashLuminance = 0.1;
constexpr double CalmShare = 0.05;
constexpr double FlashingShare = 0.1;

double Linear(uint8_t value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Relative luminance of every pixel of a frame.
std::vector<double> Luminance(const DecodedPng& frame) {
  std::array<double, 256> of_entry{};
  for (size_t i = 0; i < frame.palette.size(); ++i) {
    const auto& [red, green, blue] = frame.palette[i];
    of_entry[i] = 0.2126 * Linear(red) + 0.7152 * Linear(green) + 0.0722 * Linear(blue);
  }
  std::vector<double> luminance(frame.indices.size());
  std::transform(frame.indices.begin(), frame.indices.end(), luminance.begin(),
                 [&](uint8_t index) { return of_entry[index]; });
  return luminance;
}

double ChangedShare(const std::vector<double>& before, const std::vector<double>& after) {
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    changed += std::abs(after[i] - before[i]) >= FlashLuminance ? 1 : 0;
  }
  return static_cast<double>(changed) / static_cast<double>(before.size());
}

struct Cycle {
  int64_t first_tick;  // the cycle's palette is uploaded after this tick was shown
  std::string scheme;  // what the log says after "scheme "
};

struct HeadlessRun {
  std::vector<std::string> log;
  std::vector<Cycle> cycles;
};

class CalmRunTest : public testing::Test {
 protected:
  HeadlessRun Run(bool calm) {
    std::vector<std::string> arguments = {"--backend=headless", StartTime, "--verbose",
                                          "--frames=" + std::to_string(TicksPerCycle * Cycles),
                                          "--record=" + Name(calm) + "%05d.png"};
    if (calm) {
      arguments.push_back("--calm");
    }
    const ProgramResult result = RunVgaflow(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    HeadlessRun run;
    const std::regex cycle_line(R"((\d+) \S+ cycle \d+ scheme (.*))");
    for (const std::string& line : Lines(result.err)) {
      run.log.push_back(line);
      std::smatch match;
      if (std::regex_match(line, match, cycle_line)) {
        run.cycles.push_back({std::stoll(match[1]), match[2]});
      }
    }
    return run;
  }

  std::string Name(bool calm) const {
    return (scratch_.Path() / (calm ? "calm-" : "plain-")).string();
  }

  DecodedPng ReadFrame(bool calm, int64_t tick) const {
    char number[16];
    std::snprintf(number, sizeof(number), "%05lld", static_cast<long long>(tick));
    const std::string path = Name(calm) + number + ".png";
    auto frame = DecodeIndexedPng(path);
    EXPECT_TRUE(frame.has_value()) << path;
    return frame.value_or(DecodedPng{});
  }

  // The largest share of the screen that changes from one frame to the next
  // while the cycle that begins after first_tick is shown.
  double LargestChange(bool calm, int64_t first_tick) const {
    double largest = 0;
    std::vector<double> before = Luminance(ReadFrame(calm, first_tick));
    for (int64_t tick = first_tick + 1; tick <= first_tick + TicksPerCycle; ++tick) {
      std::vector<double> after = Luminance(ReadFrame(calm, tick));
      largest = std::max(largest, ChangedShare(before, after));
      before = std::move(after);
    }
    return largest;
  }

  ScratchDirectory scratch_;
};

TEST_F(CalmRunTest, ShowsTheFlashingCyclesSmoothlyAndEverythingElseAsItWas) {
  const HeadlessRun plain = Run(false);
  const HeadlessRun calm = Run(true);
  ASSERT_EQ(plain.cycles.size(), Cycles);
  ASSERT_EQ(calm.cycles.size(), Cycles);
  for (size_t i = 0; i < Cycles; ++i) {
    const Cycle& shown = plain.cycles[i];
    const int64_t first = shown.first_tick;
    if (shown.scheme != "4") {
      EXPECT_EQ(calm.cycles[i].scheme, shown.scheme) << "cycle " << i + 1;
      for (int64_t tick : {first + 1, first + TicksPerCycle / 2, first + TicksPerCycle}) {
        EXPECT_EQ(ReadFrame(true, tick).indices, ReadFrame(false, tick).indices) << tick;
        EXPECT_EQ(ReadFrame(true, tick).palette, ReadFrame(false, tick).palette) << tick;
      }
      continue;
    }
    EXPECT_EQ(calm.cycles[i].scheme, "1 (calm, instead of 4)") << "cycle " << i + 1;
    const double plain_change = LargestChange(false, first);
    const double calm_change = LargestChange(true, first);
    RecordProperty(
        "largest_change_cycle_" + std::to_string(i + 1),
        std::to_string(plain_change) + " plain, " + std::to_string(calm_change) + " calm");
    EXPECT_GT(plain_change, FlashingShare)
        << "the random colours of cycle " << i + 1 << " should flash without --calm";
    EXPECT_LT(calm_change, CalmShare) << "cycle " << i + 1 << " flashes";
    // The same figures, in other colours.
    const int64_t figures_drawn = first + 1002;
    EXPECT_EQ(ReadFrame(true, figures_drawn).indices, ReadFrame(false, figures_drawn).indices);
  }
  EXPECT_NE(std::find_if(plain.cycles.begin(), plain.cycles.end(),
                         [](const Cycle& cycle) { return cycle.scheme == "4"; }),
            plain.cycles.end())
      << "the start no longer draws random colours; pick another";
  // Every line but the cycles' is the same: the same figures, the same fades.
  ASSERT_EQ(calm.log.size(), plain.log.size());
  for (size_t i = 0; i < plain.log.size(); ++i) {
    if (plain.log[i].find(" cycle ") == std::string::npos) {
      EXPECT_EQ(calm.log[i], plain.log[i]);
    }
  }
}

}  // namespace
