// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/core_globals.h"
#include "support/fake_machine.h"

namespace {

// Every entry distinct, so a moved entry can be told from any other.
PaletteBlock Numbered() {
  PaletteBlock palette;
  // The bytes wrap after 255, yet entries stay distinct: entry e starts with 3e modulo 256, which
  // differs for all 256 entries (entry 86 starts with 2, entry 0 with 0).
  std::iota(palette.begin(), palette.end(), uint8_t{0});
  return palette;
}

// The count is 256 / divisor rounded down, and each first is the phase times that count.
struct BlockCase {
  int16_t divisor;
  std::vector<int16_t> firsts;  // of the first calls of a figure
  int16_t count;
};

void PrintTo(const BlockCase& c, std::ostream* out) {
  *out << "divisor " << c.divisor;
}

class RotationBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(RotationBlockTest, SendsOneBlockPerCallAfterARetraceWait) {
  const BlockCase& c = GetParam();
  const CoreGlobals saved;
  // The fake is not passed to the code under test but records its calls, so it must exist before
  // the first step.
  FakeMachine machine;
  UpdateDivisor = c.divisor;
  PaletteBlock palette = Numbered();
  int16_t phase = 0;
  std::vector<std::string> expected;
  for (const int16_t first : c.firsts) {
    RotatePaletteStep(phase, palette);
    expected.push_back("retrace");
    expected.push_back("dac " + std::to_string(first) + " " + std::to_string(c.count));
    ASSERT_GE(phase, 0);
    // The phase must wrap to 0 before it reaches the divisor, or the next block would start too
    // far up.
    ASSERT_LT(phase, c.divisor);
  }
  EXPECT_EQ(machine.calls, expected);
  // The block sent is the rotated palette's own entries.
  const DacTransfer& last = machine.transfers.back();
  // The palette has already been rotated here, so this fails if the block was sent before the
  // rotation. Entries are three bytes: first 128 starts at byte 384.
  EXPECT_TRUE(std::equal(last.table.begin(), last.table.end(), palette.begin() + last.first * 3));
}

// Divisors that do not divide 256 leave the top entries out of every block: 7 blocks of 36 end at
// entry 251.
INSTANTIATE_TEST_SUITE_P(Divisors, RotationBlockTest,
                         testing::Values(BlockCase{1, {0, 0, 0}, 256},
                                         BlockCase{2, {0, 128, 0, 128, 0}, 128},
                                         BlockCase{3, {0, 85, 170, 0}, 85},
                                         BlockCase{7, {0, 36, 72, 108, 144, 180, 216, 0}, 36},
                                         BlockCase{256, {0, 1, 2, 3, 4}, 1}),
                         [](const testing::TestParamInfo<BlockCase>& info) {
                           return "Divisor" + std::to_string(info.param.divisor);
                         });

TEST(RotatePaletteStep, MovesEntriesDownAndWrapsEntryOneToTheTop) {
  FakeMachine machine;
  const PaletteBlock before = Numbered();
  PaletteBlock palette = before;
  int16_t phase = 0;
  RotatePaletteStep(phase, palette);
  const auto entry = [](const PaletteBlock& p, int e) {
    return std::vector<uint8_t>(p.begin() + e * 3, p.begin() + e * 3 + 3);
  };
  EXPECT_EQ(entry(palette, 0), entry(before, 0));
  EXPECT_EQ(entry(palette, 1), entry(before, 2));
  EXPECT_EQ(entry(palette, 254), entry(before, 255));
  EXPECT_EQ(entry(palette, 255), entry(before, 1));
  // One step is already done, so 254 more make 255, one for each entry that moves; entry 0 stays
  // put.
  for (int i = 1; i < 255; ++i) {
    RotatePaletteStep(phase, palette);
  }
  EXPECT_EQ(palette, before) << "255 steps are a whole turn";
}

TEST(FadeOut, BlanksEntries255DownTo1AndLeavesThePaletteAlone) {
  FakeMachine machine;
  const PaletteBlock palette = Numbered();
  FadeOut(palette);
  std::vector<std::string> expected;
  // Entry 0 is not sent, and the order of the three calls matters: each entry is blanked after its
  // own retrace wait and before its delay.
  for (int k = 255; k >= 1; --k) {
    expected.push_back("retrace");
    expected.push_back("dac " + std::to_string(k) + " 1");
    expected.push_back("delay 4");
  }
  EXPECT_EQ(machine.calls, expected);
  for (const DacTransfer& transfer : machine.transfers) {
    EXPECT_EQ(transfer.table, (std::vector<uint8_t>{0, 0, 0})) << "entry " << transfer.first;
  }
  // The fade sends zeros to the DAC only, so the caller's palette still holds the colours.
  EXPECT_EQ(palette, Numbered());
}

}  // namespace
