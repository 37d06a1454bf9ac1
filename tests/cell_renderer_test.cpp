// SPDX-License-Identifier: MIT
#include "platform/terminal/cell_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>

#include "platform/terminal/palette_quantiser.h"
#include "support/ansi_screen.h"
#include "support/frame_match.h"

namespace platform {
namespace {

using testing_support::AnsiScreen;
using testing_support::ScreenColour;

constexpr int Width = 320;
constexpr int Height = 200;

// A frame whose pixels are mirrored about both centre lines, as the figures
// draw them, over a palette in which no entry is black.
struct TestPicture {
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};

  explicit TestPicture(uint32_t seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < Height / 2; ++y) {
      for (int x = 0; x < Width / 2; ++x) {
        const auto index = static_cast<uint8_t>(random() % 256);
        for (const int column : {x, Width - 1 - x}) {
          for (const int row : {y, Height - 1 - y}) {
            pixels[static_cast<size_t>(row * Width + column)] = index;
          }
        }
      }
    }
    Rotate(0);
  }

  // The palette turned by steps entries: every pixel changes colour, as the
  // display's rotation does.
  void Rotate(int steps) {
    for (int index = 0; index < 256; ++index) {
      const int turned = (index + steps) % 256;
      colours[static_cast<size_t>(3 * index)] = static_cast<uint8_t>(1 + turned % 63);
      colours[static_cast<size_t>(3 * index + 1)] = static_cast<uint8_t>((turned * 5) % 64);
      colours[static_cast<size_t>(3 * index + 2)] = static_cast<uint8_t>(63 - turned / 4);
    }
  }

  Frame AsFrame() const { return Frame{1, pixels, colours}; }
};

int ChannelDistance(ScreenColour a, ScreenColour b) {
  if (a.kind != b.kind) {
    return 256;
  }
  if (a.kind != ScreenColour::Kind::Direct) {
    return a.value == b.value ? 0 : 256;
  }
  int distance = 0;
  for (const int shift : {0, 8, 16}) {
    distance = std::max(distance, std::abs(static_cast<int>((a.value >> shift) & 0xFF) -
                                           static_cast<int>((b.value >> shift) & 0xFF)));
  }
  return distance;
}

// What a fresh renderer draws of the picture, on a screen of its size.
AnsiScreen FreshDrawing(const TestPicture& picture, ColourDepth depth, int columns, int rows,
                        PictureShape shape = {}) {
  CellRenderer renderer(depth, shape);
  renderer.Resize(columns, rows);
  std::string bytes;
  renderer.Render(picture.AsFrame(), bytes);
  AnsiScreen screen(columns, rows);
  screen.Feed(bytes);
  return screen;
}

struct SizeCase {
  int columns;
  int rows;
  ColourDepth depth;
  bool four_three = true;  // else square pixels, 8:5
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.columns << " x " << c.rows
       << (c.depth == ColourDepth::Direct ? " direct" : " 256 colours")
       << (c.four_three ? "" : " square pixels");
}

std::string CaseName(const testing::TestParamInfo<SizeCase>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
         (info.param.depth == ColourDepth::Direct ? "Direct" : "Palette256") +
         (info.param.four_three ? "" : "SquarePixels");
}

class CellRendererSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(CellRendererSizes, SymmetricFrameGivesCentredSymmetricPictureInItsProportions) {
  const SizeCase& size = GetParam();
  const PictureShape shape{size.four_three, 0};
  const AnsiScreen screen =
      FreshDrawing(TestPicture(7), size.depth, size.columns, size.rows, shape);

  // For TestPicture every pixel of the picture is lit.
  const testing_support::PixelBox box = screen.LitPixels();
  ASSERT_GT(box.Width(), 0) << "nothing drawn";
  const bool fills_width = box.Width() == size.columns;
  const bool fills_height = box.Height() == size.rows * 2;
  // Wider than the source's columns it would only repeat them.
  const bool full_detail = box.Width() == FrameWidth;
  EXPECT_TRUE(fills_width || fills_height || full_detail)
      << "the picture does not use the terminal";
  EXPECT_LE(box.Width(), FrameWidth) << "wider than the source's detail";
  const auto [across, down] = shape.Proportions();
  EXPECT_LE(std::abs(box.Width() * down - box.Height() * across), across)
      << box.Width() << " x " << box.Height() << " pixels is not " << across << ":" << down;
  EXPECT_LE(std::abs(box.left - (size.columns - 1 - box.right)), 1) << "not centred across";
  EXPECT_LE(std::abs(box.top - (size.rows * 2 - 1 - box.bottom)), 1) << "not centred down";
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const ScreenColour pixel = screen.Pixel(x, y);
      ASSERT_EQ(pixel, screen.Pixel(box.left + box.right - x, y))
          << "not mirrored across at " << x << "," << y;
      ASSERT_EQ(pixel, screen.Pixel(x, box.top + box.bottom - y))
          << "not mirrored down at " << x << "," << y;
    }
  }
}

TEST_P(CellRendererSizes, ChangesOnlyLeadToTheSameScreenAsAFreshDrawing) {
  const SizeCase& size = GetParam();
  TestPicture picture(11);
  CellRenderer renderer(size.depth, PictureShape{size.four_three, 0});
  renderer.Resize(size.columns, size.rows);
  AnsiScreen screen(size.columns, size.rows);
  std::string bytes;
  renderer.Render(picture.AsFrame(), bytes);
  const size_t first_frame_bytes = bytes.size();
  for (int step = 1; step <= 5; ++step) {
    picture.Rotate(step);
    renderer.Render(picture.AsFrame(), bytes);
  }
  screen.Feed(bytes);

  const AnsiScreen fresh_screen =
      FreshDrawing(picture, size.depth, size.columns, size.rows, PictureShape{size.four_three, 0});

  for (int y = 0; y < size.rows * 2; ++y) {
    for (int x = 0; x < size.columns; ++x) {
      ASSERT_LE(ChannelDistance(screen.Pixel(x, y), fresh_screen.Pixel(x, y)),
                CellRenderer::ColourToleranceLevels)
          << "pixel " << x << "," << y << " differs from a fresh drawing";
    }
  }

  const std::string::size_type before = bytes.size();
  renderer.Render(picture.AsFrame(), bytes);
  EXPECT_EQ(bytes.size(), before) << "an unchanged frame was written again";
  EXPECT_GT(first_frame_bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CellRendererSizes,
    testing::Values(SizeCase{80, 25, ColourDepth::Palette256},
                    SizeCase{80, 25, ColourDepth::Direct}, SizeCase{200, 60, ColourDepth::Direct},
                    SizeCase{200, 60, ColourDepth::Palette256},
                    SizeCase{81, 24, ColourDepth::Direct}, SizeCase{13, 5, ColourDepth::Palette256},
                    SizeCase{60, 100, ColourDepth::Direct}, SizeCase{400, 151, ColourDepth::Direct},
                    SizeCase{1000, 400, ColourDepth::Palette256},
                    SizeCase{80, 25, ColourDepth::Direct, false},
                    SizeCase{200, 60, ColourDepth::Palette256, false},
                    SizeCase{60, 100, ColourDepth::Direct, false},
                    SizeCase{1000, 400, ColourDepth::Direct, false}),
    CaseName);

// The bytes of one frame after a resize to columns x rows.
std::string RenderAt(CellRenderer& renderer, const TestPicture& picture, int columns, int rows) {
  renderer.Resize(columns, rows);
  std::string bytes;
  renderer.Render(picture.AsFrame(), bytes);
  return bytes;
}

TEST(CellRenderer, ResizeClearsAndRedrawsAtTheNewSize) {
  const TestPicture picture(3);
  CellRenderer renderer(ColourDepth::Direct);
  RenderAt(renderer, picture, 200, 60);
  CellRenderer fresh(ColourDepth::Direct);
  EXPECT_EQ(RenderAt(renderer, picture, 80, 25), RenderAt(fresh, picture, 80, 25));
}

// On a slow link frames are cut short: each stays near its limit, and a run
// of them, each going on where the last stopped, reaches the same screen as
// whole frames, while the palette keeps turning.
TEST(CellRenderer, FramesCutShortCatchUpWithTheWholeFrame) {
  constexpr int Columns = 200;
  constexpr int Rows = 60;
  constexpr size_t Limit = 4096;
  // A row can take this much past the limit: every cell with new colours.
  constexpr size_t RowBytes = Columns * 45;
  TestPicture picture(13);
  CellRenderer renderer(ColourDepth::Palette256);
  renderer.Resize(Columns, Rows);
  renderer.LimitFrameBytes(Limit);
  AnsiScreen screen(Columns, Rows);
  // Enough frames for every row to have its turn, though every frame changes every cell.
  for (int step = 1; step <= 2 * Rows; ++step) {
    picture.Rotate(step);
    std::string bytes;
    renderer.Render(picture.AsFrame(), bytes);
    EXPECT_LE(bytes.size(), Limit + RowBytes) << "frame " << step;
    screen.Feed(bytes);
  }
  // At this size the picture is as high as the terminal.
  const int bottom = Rows - 1;
  int drawn = 0;
  for (int column = 0; column < Columns; ++column) {
    drawn += screen.At(column, bottom).glyph != " ";
  }
  EXPECT_GT(drawn, Columns / 2) << "the picture's last row " << bottom << " was never drawn";
  int frames = 0;
  for (std::string bytes = "start"; !bytes.empty() && frames < 1000; ++frames) {
    bytes.clear();
    renderer.Render(picture.AsFrame(), bytes);
    EXPECT_LE(bytes.size(), Limit + RowBytes);
    screen.Feed(bytes);
  }
  const AnsiScreen fresh = FreshDrawing(picture, ColourDepth::Palette256, Columns, Rows);
  for (int y = 0; y < Rows * 2; ++y) {
    for (int x = 0; x < Columns; ++x) {
      ASSERT_EQ(screen.Pixel(x, y), fresh.Pixel(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST(CellRenderer, EmptyTerminalWritesNothing) {
  CellRenderer renderer(ColourDepth::Direct);
  EXPECT_EQ(RenderAt(renderer, TestPicture(5), 0, 0), "");
}

// The half-block pixels of screen as colours, for a screen drawn in direct colour.
Picture PixelsOf(const AnsiScreen& screen) {
  Picture picture{screen.Columns(), screen.Rows() * 2, {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const ScreenColour pixel = screen.Pixel(x, y);
      picture.colours.push_back(pixel.kind == ScreenColour::Kind::Direct ? pixel.value
                                                                         : 0xFF000000u);
    }
  }
  return picture;
}

uint8_t EightBit(uint8_t six_bit) {
  return static_cast<uint8_t>((six_bit * 255 + 31) / 63);
}

// Frame pixel (x, y) as 0xRRGGBB.
uint32_t FrameColour(const TestPicture& picture, int x, int y) {
  const size_t index = picture.pixels[static_cast<size_t>(y * Width + x)];
  return uint32_t{EightBit(picture.colours[3 * index])} << 16 |
         uint32_t{EightBit(picture.colours[3 * index + 1])} << 8 |
         EightBit(picture.colours[3 * index + 2]);
}

// On a terminal with a cell column for every frame column and more pixel
// rows than frame rows, each half-block pixel shows one frame pixel in its
// own colour: collapsed, the screen is the frame.
TEST(CellRendererColours, DirectColourShowsEachFramePixelInItsColour) {
  const TestPicture picture(13);
  Picture frame{Width, Height, {}};
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      frame.colours.push_back(FrameColour(picture, x, y));
    }
  }
  // 320 columns give 240 pixel rows in 4:3: 120 cell rows.
  const AnsiScreen screen = FreshDrawing(picture, ColourDepth::Direct, Width, 120);
  EXPECT_EQ(Collapsed(PixelsOf(screen)), Collapsed(frame));
}

// A frame whose colour changes only across: column x shows entry x / 2, the
// odd ones the next entry, so that every pixel of a half-width picture
// averages two different colours.
TestPicture ColumnPicture() {
  TestPicture picture(1);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      picture.pixels[static_cast<size_t>(y * Width + x)] = static_cast<uint8_t>(x / 2 + x % 2);
    }
  }
  return picture;
}

// On a terminal half as wide as the frame each pixel is the average of two
// frame columns, rounded half up in each channel.
TEST(CellRendererColours, DirectColourAveragesThePixelsACellCovers) {
  const TestPicture picture = ColumnPicture();
  // 160 columns give 120 pixel rows in 4:3: 60 cell rows.
  const AnsiScreen screen = FreshDrawing(picture, ColourDepth::Direct, 160, 60);
  for (int x = 0; x < 160; ++x) {
    const uint32_t left = FrameColour(picture, 2 * x, 0);
    const uint32_t right = FrameColour(picture, 2 * x + 1, 0);
    uint32_t average = 0;
    for (const int shift : {16, 8, 0}) {
      average |= ((((left >> shift) & 0xFF) + ((right >> shift) & 0xFF) + 1) / 2) << shift;
    }
    for (int y = 0; y < 120; ++y) {
      ASSERT_EQ(screen.Pixel(x, y), (ScreenColour{ScreenColour::Kind::Direct, average}))
          << "pixel " << x << "," << y;
    }
  }
}

// The colours of the xterm palette's entries 16..255, as terminals show them.
std::array<int, 3> XtermColour(uint32_t index) {
  if (index >= 232) {
    const int grey = 8 + 10 * static_cast<int>(index - 232);
    return {grey, grey, grey};
  }
  constexpr std::array<int, 6> Levels = {0, 95, 135, 175, 215, 255};
  const auto cube = static_cast<size_t>(index - 16);
  return {Levels[cube / 36], Levels[cube / 6 % 6], Levels[cube % 6]};
}

int SquaredDistance(const std::array<int, 3>& a, uint32_t rgb) {
  int distance = 0;
  for (size_t channel = 0; channel < 3; ++channel) {
    const int level = static_cast<int>((rgb >> (16 - 8 * channel)) & 0xFF);
    distance += (a[channel] - level) * (a[channel] - level);
  }
  return distance;
}

// In 256 colours each pixel is the palette entry the quantiser names for the
// colour direct colour shows there, and that entry, as xterm shows it, is as
// near to the colour as any: within the quantiser's grid of eight levels.
TEST(CellRendererColours, Palette256ShowsTheNearestEntryOfEachPixelsColour) {
  const PaletteQuantiser quantiser;
  for (const auto& [picture, columns, rows] :
       {std::tuple{TestPicture(17), Width, 120}, std::tuple{ColumnPicture(), 160, 60},
        std::tuple{TestPicture(19), 80, 25}}) {
    const AnsiScreen direct = FreshDrawing(picture, ColourDepth::Direct, columns, rows);
    const AnsiScreen indexed = FreshDrawing(picture, ColourDepth::Palette256, columns, rows);
    for (int y = 0; y < rows * 2; ++y) {
      for (int x = 0; x < columns; ++x) {
        const ScreenColour colour = direct.Pixel(x, y);
        const ScreenColour entry = indexed.Pixel(x, y);
        ASSERT_EQ(colour.kind, ScreenColour::Kind::Direct) << x << "," << y;
        ASSERT_EQ(entry.kind, ScreenColour::Kind::Indexed) << x << "," << y;
        const uint32_t rgb = colour.value;
        EXPECT_EQ(entry.value, quantiser.Nearest(static_cast<int32_t>(rgb >> 16),
                                                 static_cast<int32_t>((rgb >> 8) & 0xFF),
                                                 static_cast<int32_t>(rgb & 0xFF)))
            << columns << " x " << rows << ", pixel " << x << "," << y;
        int nearest = SquaredDistance(XtermColour(16), rgb);
        for (uint32_t index = 17; index < 256; ++index) {
          nearest = std::min(nearest, SquaredDistance(XtermColour(index), rgb));
        }
        // The grid's error: up to eight levels a channel beside the nearest.
        const double slack = std::sqrt(nearest) + 8 * std::sqrt(3.0);
        ASSERT_LE(SquaredDistance(XtermColour(entry.value), rgb), slack * slack)
            << "entry " << entry.value << " for " << std::hex << rgb << " at " << std::dec << x
            << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace platform
