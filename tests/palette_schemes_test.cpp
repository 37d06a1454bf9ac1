// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "palette/palette.h"
#include "support/fake_machine.h"

namespace {

using Rgb = std::array<int, 3>;

// Entries lie back to back, three bytes each, so entry 255 reads bytes 765 to 767. Nothing checks
// the range: callers must pass 0 to 255.
Rgb Entry(const PaletteBlock& palette, int entry) {
  const auto at = static_cast<size_t>(entry) * 3;
  return {palette[at], palette[at + 1], palette[at + 2]};
}

// Bytes the scheme leaves unwritten keep `previous`. The default 0x55 is 85, above the 63 that
// tops the expected components, so a skipped byte cannot pass for a colour.
PaletteBlock Filled(int16_t k, uint8_t previous = 0x55) {
  PaletteBlock palette;
  palette.fill(previous);
  FillPaletteScheme(k, palette);
  return palette;
}

struct EntryCase {
  int16_t scheme;
  int entry;
  Rgb rgb;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntryCase.
void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << "scheme " << c.scheme << " entry " << c.entry;
}

class SchemeEntryTest : public testing::TestWithParam<EntryCase> {
 protected:
  FakeMachine machine;
};

TEST_P(SchemeEntryTest, HoldsItsColour) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(Entry(Filled(c.scheme), c.entry), c.rgb)
      << "scheme " << c.scheme << " entry " << c.entry;
}

// In scheme 0 an entry is row * 16 + column. Entry 83 is row 5, column 3, with blue 3 * 8 = 24;
// entry 90 is column 10 of that row, with red (10 - 8) * 8 = 16.
INSTANTIATE_TEST_SUITE_P(
    KnownEntries, SchemeEntryTest,
    testing::Values(
        // Split grid: the row colour in red/green on the left, blue/green on the right.
        EntryCase{0, 0, {0, 0, 0}}, EntryCase{0, 7, {0, 0, 56}}, EntryCase{0, 8, {0, 0, 0}},
        EntryCase{0, 15, {56, 0, 0}}, EntryCase{0, 80, {60, 0, 0}}, EntryCase{0, 83, {60, 0, 24}},
        EntryCase{0, 90, {16, 0, 60}}, EntryCase{0, 240, {0, 10, 0}},
        EntryCase{0, 255, {56, 10, 0}}, EntryCase{0, 166, {0, 60, 48}},
        // Hue wheel: bands meet end to end, the last band one entry short.
        EntryCase{1, 0, {0, 0, 0}}, EntryCase{1, 1, {0, 63, 0}}, EntryCase{1, 64, {63, 0, 0}},
        EntryCase{1, 65, {63, 0, 0}}, EntryCase{1, 128, {0, 0, 63}}, EntryCase{1, 129, {0, 0, 63}},
        EntryCase{1, 192, {0, 63, 0}}, EntryCase{1, 193, {55, 0, 0}},
        EntryCase{1, 255, {55, 0, 62}},
        // Colour loop: shared band ends hold the lower band's last step.
        EntryCase{2, 1, {0, 0, 48}}, EntryCase{2, 2, {14, 14, 63}}, EntryCase{2, 30, {42, 42, 63}},
        EntryCase{2, 58, {63, 0, 63}}, EntryCase{2, 142, {63, 63, 0}},
        EntryCase{2, 226, {0, 63, 63}}, EntryCase{2, 254, {14, 14, 63}},
        EntryCase{2, 255, {0, 0, 48}}, EntryCase{3, 30, {28, 28, 63}},
        EntryCase{3, 31, {34, 41, 63}}, EntryCase{3, 58, {55, 0, 63}},
        EntryCase{3, 254, {14, 7, 63}}, EntryCase{3, 255, {0, 0, 48}},
        // Grids with raised profiles.
        EntryCase{5, 0, {3, 3, 0}}, EntryCase{5, 15, {3, 3, 60}}, EntryCase{5, 175, {3, 63, 60}},
        EntryCase{6, 0, {0, 3, 3}}, EntryCase{6, 95, {60, 3, 63}},
        // Ramps from black.
        EntryCase{7, 1, {0, 0, 0}}, EntryCase{7, 2, {1, 0, 0}}, EntryCase{7, 127, {63, 0, 0}},
        EntryCase{7, 129, {0, 0, 0}}, EntryCase{7, 255, {0, 0, 63}}, EntryCase{8, 63, {63, 0, 63}},
        EntryCase{8, 127, {63, 31, 0}}, EntryCase{8, 191, {63, 63, 0}},
        EntryCase{8, 255, {0, 63, 0}}, EntryCase{9, 63, {63, 0, 0}}, EntryCase{9, 127, {0, 0, 63}},
        EntryCase{10, 31, {62, 0, 0}}, EntryCase{10, 191, {62, 31, 0}},
        EntryCase{10, 255, {0, 31, 62}}, EntryCase{11, 191, {63, 0, 0}},
        EntryCase{11, 255, {0, 0, 63}}),
    [](const testing::TestParamInfo<EntryCase>& info) {
      // Test names must be unique and alphanumeric, so a repeated scheme and entry pair, or a
      // negative number, would break the suite.
      return "Scheme" + std::to_string(info.param.scheme) + "Entry" +
             std::to_string(info.param.entry);
    });

TEST(PaletteSchemes, BlackEntriesOfTheRampSchemes) {
  const auto black_at = [](int16_t k, auto is_black) {
    const PaletteBlock palette = Filled(k);
    for (int e = 0; e < 256; ++e) {
      // Comparing two booleans also catches a black entry where none belongs. The inner
      // parentheses keep the commas of the braces from splitting the macro's arguments.
      EXPECT_EQ((Entry(palette, e) == Rgb{0, 0, 0}), is_black(e))
          << "scheme " << k << " entry " << e;
    }
  };
  // Each half of 128 rises one level every two entries: offsets 0 and 1 give 0, offset 127 gives
  // 63.
  black_at(7, [](int e) { return e == 0 || e == 1 || e == 128 || e == 129; });
  for (int16_t k : {8, 9, 11}) {
    black_at(k, [](int e) { return e % 64 == 0; });
  }
  // Bands of 32 rise by two per entry, hence the peak of 31 * 2 = 62 in the next test.
  black_at(10, [](int e) { return e % 32 == 0; });
}

TEST(PaletteSchemes, LargestComponentAndIndependenceFromThePreviousContents) {
  // Indexed by scheme, so a new scheme needs a value here. Slot 4 is never read.
  const std::array<int, 12> largest = {60, 63, 63, 63, -1, 63, 63, 63, 63, 63, 62, 63};
  for (int16_t k = 0; k < SchemeCount; ++k) {
    // Scheme 4 takes its colours from random draws, so it has no fixed maximum; the next test
    // covers it.
    if (k == 4) {
      continue;
    }
    // Two opposite fills expose any unwritten byte, since it would differ between the results.
    const PaletteBlock palette = Filled(k, 0x00);
    EXPECT_EQ(Filled(k, 0xFF), palette) << "scheme " << k << " kept something of the old palette";
    EXPECT_EQ(*std::max_element(palette.begin(), palette.end()), largest[static_cast<size_t>(k)])
        << "scheme " << k;
  }
}

TEST(PaletteSchemes, RandomSchemeDrawsThreeComponentsPerEntry) {
  FakeMachine machine;
  // 765 is 255 * 3: entry 0 stays black without a draw, and entry 1 takes draws 0 to 2.
  for (int i = 0; i < 765; ++i) {
    machine.draws.push_back(static_cast<int16_t>(i % 64));
  }
  const PaletteBlock palette = Filled(4, 0x3F);
  EXPECT_EQ(machine.CallsStartingWith("random 64").size(), 765u);
  // Equal counts for the longer and shorter prefix show that every draw had the bound 64.
  EXPECT_EQ(machine.CallsStartingWith("random").size(), 765u);
  EXPECT_EQ(machine.CallsStartingWith("reseed").size(), 0u);
  EXPECT_EQ(Entry(palette, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(palette, 1), (Rgb{0, 1, 2}));
  EXPECT_EQ(Entry(palette, 255), (Rgb{(762 % 64), (763 % 64), (764 % 64)}));
}

TEST(PaletteSchemes, OutOfRangeIndexChangesNothing) {
  // The values just below scheme 0 and just past scheme 11, and one far beyond.
  for (int16_t k : {-1, 12, 255}) {
    PaletteBlock palette;
    palette.fill(0x21);
    FillPaletteScheme(k, palette);
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t b) { return b == 0x21; }))
        << "k = " << k;
  }
}

TEST(UploadPalette, OneTransferOfAllEntriesWithoutRetraceWait) {
  FakeMachine machine;
  const PaletteBlock palette = Filled(1);
  UploadPalette(palette);
  // Comparing the whole call list makes any additional call fail, a retrace wait included.
  EXPECT_EQ(machine.calls, std::vector<std::string>{"dac 0 256"});
  // Stops the test before transfers[0] is read from an empty list.
  ASSERT_EQ(machine.transfers.size(), 1u);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), machine.transfers[0].table.begin(),
                         machine.transfers[0].table.end()));
}

}  // namespace
