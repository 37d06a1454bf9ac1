// SPDX-License-Identifier: MIT
// The text screen of the credits: the console's cells as the BIOS teletype
// fills them, and the picture of the adapter's 9-dot cells.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/console/text_mode_console.h"
#include "platform/window/console_font.h"
#include "platform/window/text_picture.h"

namespace {

using platform::TextCells;

class NoDisplay final : public platform::TextDisplay {
 public:
  void ShowUntilDismissed(const TextCells&, const volatile std::sig_atomic_t&) override { ++shown; }
  int shown = 0;
};

std::string Row(const TextCells& cells, int row) {
  std::string text;
  for (int column = 0; column < platform::TextColumns; ++column) {
    text += static_cast<char>(cells[row * platform::TextColumns + column].code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TextModeConsole, WritesInColourWrapsAtTheLastColumnAndScrollsBelowTheLastRow) {
  NoDisplay display;
  const volatile std::sig_atomic_t interrupted = 0;
  platform::TextModeConsole console(display, interrupted);
  console.SetBackground(1);
  console.Clear();
  console.SetForeground(14);
  console.Write("top");
  console.EndLine();
  console.Write(std::string(82, 'w'));
  EXPECT_EQ(Row(console.Cells(), 1), std::string(80, 'w'));
  EXPECT_EQ(Row(console.Cells(), 2), "ww") << "no wrap at the last column";
  EXPECT_EQ(console.Cells()[0].attribute, 0x1E) << "yellow on blue";
  EXPECT_EQ(console.Cells()[3 * 80].attribute, 0x17) << "cleared in the background colour";
  for (int row = 2; row < platform::TextRows; ++row) {
    console.EndLine();
  }
  EXPECT_EQ(Row(console.Cells(), 0), std::string(80, 'w')) << "no scroll below the last row";
  EXPECT_EQ(Row(console.Cells(), 24), "");
  EXPECT_EQ(display.shown, 0);
  console.Finish();
  EXPECT_EQ(display.shown, 1) << "the finished screen was not shown";
}

struct NinthDotCase {
  const char* name;
  uint8_t code;
  bool ninth_dot_repeats;
};

void PrintTo(const NinthDotCase& value, std::ostream* out) {
  *out << value.name;
}

class NinthDotTest : public ::testing::TestWithParam<NinthDotCase> {};

// The ninth dot of every glyph row repeats the eighth only for 0xC0..0xDF.
TEST_P(NinthDotTest, RepeatsTheEighthOnlyForLineDrawing) {
  TextCells cells{};
  cells[0] = {GetParam().code, 0x1F};
  std::vector<uint32_t> pixels(platform::TextPictureWidth * platform::TextPictureHeight);
  platform::DrawTextPicture(
      cells, platform::TextPalette,
      std::span<uint32_t, platform::TextPictureWidth * platform::TextPictureHeight>(pixels));
  const platform::ConsoleGlyph& glyph = platform::ConsoleFont[GetParam().code];
  int lit_rows = 0;
  for (int y = 0; y < platform::CellHeight; ++y) {
    const uint32_t* row = pixels.data() + y * platform::TextPictureWidth;
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(row[x], (glyph[y] & (0x80 >> x)) ? 0xFFFFFFu : 0x0000AAu) << "dot " << x;
    }
    const bool eighth = (glyph[y] & 1) != 0;
    lit_rows += eighth;
    EXPECT_EQ(row[8], eighth && GetParam().ninth_dot_repeats ? 0xFFFFFFu : 0x0000AAu)
        << "the ninth dot of row " << y;
  }
  EXPECT_GT(lit_rows, 0) << "the glyph never reaches its eighth dot, so the case shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Codes, NinthDotTest,
                         ::testing::Values(NinthDotCase{"FirstLineDrawing", 0xC0, true},
                                           NinthDotCase{"HorizontalLine", 0xC4, true},
                                           NinthDotCase{"FullBlock", 0xDB, true},
                                           NinthDotCase{"UpperHalfBlock", 0xDF, true},
                                           NinthDotCase{"DarkShadeBefore", 0xB2, false},
                                           NinthDotCase{"InfinityAfter", 0xEC, false},
                                           NinthDotCase{"Underscore", '_', false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
