// SPDX-License-Identifier: MIT
// The text screen of the credits: the console's cells as the BIOS teletype
// fills them, and the picture of the adapter's 9-dot cells.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/text_mode_console.h"
#include "platform/picture/console_font.h"
#include "platform/picture/text_picture.h"

namespace {

using platform::TextCells;

// A display that returns at once and counts its calls, so a test can run through Finish without
// waiting for a key, and can tell when and how often the console showed its screen.
class NoDisplay final : public platform::TextDisplay {
 public:
  void ShowUntilDismissed(const TextCells&, const volatile std::sig_atomic_t&) override { ++shown; }
  int shown = 0;
};

// Gathers the character codes of one row and cuts the trailing spaces. In a row of nothing but
// spaces find_last_not_of gives npos, which the + 1 wraps to 0, so the result is the empty string.
// Only spaces are cut: a cell holding code 0 would stay in the text.
std::string Row(const TextCells& cells, int row) {
  std::string text;
  for (int column = 0; column < platform::TextColumns; ++column) {
    text += static_cast<char>(cells[row * platform::TextColumns + column].code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Walks one console through colours, wrapping, scrolling and showing. The steps build on each
// other, since later checks rely on where the earlier writes left the cursor.
TEST(TextModeConsole, WritesInColourWrapsAtTheLastColumnAndScrollsBelowTheLastRow) {
  NoDisplay display;
  const volatile std::sig_atomic_t interrupted = 0;
  platform::TextModeConsole console(display, interrupted);
  // The background has to be set before Clear, because the blank cells take the attribute in force
  // when they are cleared.
  console.SetBackground(1);
  console.Clear();
  console.SetForeground(14);
  console.Write("top");
  console.EndLine();
  // Two characters more than a row holds: 80 fill row 1 and the last two go on in row 2, where the
  // cursor stays.
  console.Write(std::string(82, 'w'));
  EXPECT_EQ(Row(console.Cells(), 1), std::string(80, 'w'));
  EXPECT_EQ(Row(console.Cells(), 2), "ww") << "no wrap at the last column";
  // The background is in the high four bits and the foreground in the low four: 1 * 16 + 14 =
  // 0x1E.
  EXPECT_EQ(console.Cells()[0].attribute, 0x1E) << "yellow on blue";
  // Row 3 has not been written to, so it still has the attribute from Clear: background 1 with
  // foreground 7, the one in force before SetForeground(14).
  EXPECT_EQ(console.Cells()[3 * 80].attribute, 0x17) << "cleared in the background colour";
  // From row 2 of 25, the first 22 line ends bring the cursor to row 24 and the 23rd scrolls by
  // one. The row of 80 characters thus moves from row 1 to row 0, and "top" is gone.
  for (int row = 2; row < platform::TextRows; ++row) {
    console.EndLine();
  }
  EXPECT_EQ(Row(console.Cells(), 0), std::string(80, 'w')) << "no scroll below the last row";
  EXPECT_EQ(Row(console.Cells(), 24), "");
  // Writing and scrolling must not show anything; only Finish hands the screen to the display.
  EXPECT_EQ(display.shown, 0);
  console.Finish();
  EXPECT_EQ(display.shown, 1) << "the finished screen was not shown";
}

struct NinthDotCase {
  const char* name;
  uint8_t code;
  bool ninth_dot_repeats;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Failures then print the case's name.
void PrintTo(const NinthDotCase& value, std::ostream* out) {
  *out << value.name;
}

class NinthDotTest : public ::testing::TestWithParam<NinthDotCase> {};

// The ninth dot of every glyph row repeats the eighth only for 0xC0..0xDF.
TEST_P(NinthDotTest, RepeatsTheEighthOnlyForLineDrawing) {
  // Only the top left cell is filled in, and only its dots are looked at below.
  TextCells cells{};
  cells[0] = {GetParam().code, 0x1F};
  // The span passed on has a fixed extent, so the vector must have exactly this many pixels.
  std::vector<uint32_t> pixels(platform::TextPictureWidth * platform::TextPictureHeight);
  platform::DrawTextPicture(
      cells, platform::TextPalette,
      std::span<uint32_t, platform::TextPictureWidth * platform::TextPictureHeight>(pixels));
  // The expected dots come from the same font table the program has, so this test covers the
  // drawing alone; PublishedGlyphTest checks the bitmaps against its own copies.
  const platform::ConsoleGlyph& glyph = platform::ConsoleFont[GetParam().code];
  int lit_rows = 0;
  for (int y = 0; y < platform::CellHeight; ++y) {
    const uint32_t* row = pixels.data() + y * platform::TextPictureWidth;
    for (int x = 0; x < 8; ++x) {
      // The highest bit is the leftmost dot: a row of 0x1F lights dots 3 to 7. Lit dots must be
      // white and the others blue, as attribute 0x1F asks.
      EXPECT_EQ(row[x], (glyph[y] & (0x80 >> x)) ? 0xFFFFFFu : 0x0000AAu) << "dot " << x;
    }
    const bool eighth = (glyph[y] & 1) != 0;
    lit_rows += eighth;
    EXPECT_EQ(row[8], eighth && GetParam().ninth_dot_repeats ? 0xFFFFFFu : 0x0000AAu)
        << "the ninth dot of row " << y;
  }
  // With an unlit eighth dot the ninth is background whether it repeats or not, so at least one
  // lit row is needed to tell the two apart.
  EXPECT_GT(lit_rows, 0) << "the glyph never reaches its eighth dot, so the case shows nothing";
}

// Both ends of the range are here, 0xC0 and 0xDF, with codes below and above it that must leave
// the ninth dot blank. The names become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Codes, NinthDotTest,
                         ::testing::Values(NinthDotCase{"FirstLineDrawing", 0xC0, true},
                                           NinthDotCase{"HorizontalLine", 0xC4, true},
                                           NinthDotCase{"FullBlock", 0xDB, true},
                                           NinthDotCase{"UpperHalfBlock", 0xDF, true},
                                           NinthDotCase{"DarkShadeBefore", 0xB2, false},
                                           NinthDotCase{"InfinityAfter", 0xEC, false},
                                           NinthDotCase{"Underscore", '_', false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PublishedGlyph {
  const char* name;
  uint8_t code;
  // One byte for each row from the top, highest bit leftmost; the ninth dot is not stored.
  std::array<uint8_t, 16> rows;  // as the VGA console fonts of console-setup draw it
};

void PrintTo(const PublishedGlyph& value, std::ostream* out) {
  *out << value.name;
}

class PublishedGlyphTest : public ::testing::TestWithParam<PublishedGlyph> {};

// A cell shows the glyph as the console font publishes it, in white on blue,
// its ninth dot repeating the eighth for the line-drawing codes 0xC0..0xDF.
TEST_P(PublishedGlyphTest, CellShowsThePublishedBitmapInNineDots) {
  const PublishedGlyph& glyph = GetParam();
  TextCells cells{};
  cells[0] = {glyph.code, 0x1F};
  std::vector<uint32_t> pixels(platform::TextPictureWidth * platform::TextPictureHeight);
  platform::DrawTextPicture(
      cells, platform::TextPalette,
      std::span<uint32_t, platform::TextPictureWidth * platform::TextPictureHeight>(pixels));
  // Worked out from the code here, so the table needs no flag for it.
  const bool line_drawing = glyph.code >= 0xC0 && glyph.code <= 0xDF;
  for (int y = 0; y < 16; ++y) {
    // Both rows are built as text, so a failure prints them as small pictures that can be compared
    // by eye.
    std::string shown;
    std::string published;
    for (int x = 0; x < 9; ++x) {
      shown +=
          pixels[static_cast<size_t>(y * platform::TextPictureWidth + x)] == 0xFFFFFFu ? '#' : '.';
      // Dot 8 stands for a blank, as a byte has no such bit. A row of 0x1F in code 0xC0 gives
      // "...######", its ninth dot taken from dot 7, while 0xDD in code 0xB2 gives "##.###.#."
      // with the ninth left blank.
      const int dot = x < 8 ? x : (line_drawing ? 7 : 8);
      published += dot < 8 && (glyph.rows[static_cast<size_t>(y)] & (0x80 >> dot)) ? '#' : '.';
    }
    EXPECT_EQ(shown, published) << "row " << y;
  }
}

// The Asterisk and HorizontalLine both have a full 0xFF in row 7, yet only the second, inside the
// line-drawing range, may fill all nine dots.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, PublishedGlyphTest,
    ::testing::Values(PublishedGlyph{"CapitalA",
                                     0x41,
                                     {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6,
                                      0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"CapitalK",
                                     0x4B,
                                     {0x00, 0x00, 0xE6, 0x66, 0x66, 0x6C, 0x78, 0x78, 0x6C, 0x66,
                                      0x66, 0xE6, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"SmallG",
                                     0x67,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC,
                                      0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00}},
                      PublishedGlyph{"Asterisk",
                                     0x2A,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x66, 0x3C, 0xFF, 0x3C, 0x66,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"RightPointer",
                                     0x10,
                                     {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xF8, 0xF0, 0xE0,
                                      0xC0, 0x80, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"DarkShade",
                                     0xB2,
                                     {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77,
                                      0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77}},
                      PublishedGlyph{"VerticalLine",
                                     0xB3,
                                     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                                      0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
                      PublishedGlyph{"UpAndRight",
                                     0xC0,
                                     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1F, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"HorizontalLine",
                                     0xC4,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"DoubleDownAndRight",
                                     0xC9,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36,
                                      0x36, 0x36, 0x36, 0x36, 0x36, 0x36}},
                      PublishedGlyph{"DoubleHorizontal",
                                     0xCD,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"FullBlock",
                                     0xDB,
                                     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                      PublishedGlyph{"UpperHalfBlock",
                                     0xDF,
                                     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      PublishedGlyph{"Infinity",
                                     0xEC,
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xDB, 0xDB, 0x6E, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
