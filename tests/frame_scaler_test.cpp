// SPDX-License-Identifier: MIT
#include "platform/window/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::FrameScaler;

constexpr uint32_t Margin = 0xDEADBEEF;

// Indices that differ from pixel to pixel and row to row.
std::array<uint8_t, 64000> Pattern(uint32_t seed) {
  std::array<uint8_t, 64000> indices{};
  uint32_t state = seed;
  for (uint8_t& index : indices) {
    state = state * 1664525 + 1013904223;
    index = static_cast<uint8_t>(state >> 24);
  }
  return indices;
}

FrameScaler::Colours Colours(uint32_t offset) {
  FrameScaler::Colours colours{};
  for (uint32_t i = 0; i < colours.size(); ++i) {
    colours[i] = (i * 0x010203 + offset) | 0xFF000000;
  }
  return colours;
}

// A picture with a margin to the right of each row, to catch writes beyond it.
struct Picture {
  explicit Picture(const FrameScaler& scaler)
      : pitch_pixels(scaler.Width() + 3),
        pixels(static_cast<size_t>(pitch_pixels) * scaler.Height(), Margin) {}

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
  int32_t PitchBytes() const { return pitch_pixels * 4; }
  uint32_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * pitch_pixels + x];
  }

  int32_t pitch_pixels;
  std::vector<uint32_t> pixels;
};

struct Size {
  int32_t width;
  int32_t height;
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

class FrameScalerTest : public ::testing::TestWithParam<Size> {};

// Every picture pixel shows the source pixel under its centre, and nothing
// outside the picture is written.
TEST_P(FrameScalerTest, ShowsTheSourcePixelUnderEachCentre) {
  const FrameScaler scaler(GetParam().width, GetParam().height);
  const auto indices = Pattern(1);
  const auto colours = Colours(0);
  Picture picture(scaler);
  scaler.Draw(indices, colours, nullptr, picture.Bytes(), picture.PitchBytes());
  int wrong = 0;
  for (int32_t y = 0; y < scaler.Height(); ++y) {
    const int64_t source_y = (2 * y + 1) * 200 / (2 * scaler.Height());
    for (int32_t x = 0; x < scaler.Width(); ++x) {
      const int64_t source_x = (2 * x + 1) * 320 / (2 * scaler.Width());
      wrong += picture.At(x, y) != colours[indices[source_y * 320 + source_x]];
    }
    for (int32_t x = scaler.Width(); x < picture.pitch_pixels; ++x) {
      wrong += picture.At(x, y) != Margin;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Drawing only what changed since the frame shown gives the same picture as
// drawing the new frame whole.
TEST_P(FrameScalerTest, RedrawingTheChangesEqualsDrawingWhole) {
  const FrameScaler scaler(GetParam().width, GetParam().height);
  const auto before = Pattern(1);
  auto after = before;
  // A line drawn, a block of rows repainted, and colours 100..149 changed.
  for (int x = 17; x < 203; ++x) {
    after[57 * 320 + x] = 7;
  }
  std::memset(after.data() + 150 * 320, 3, 320 * 5);
  auto colours_before = Colours(0);
  auto colours_after = colours_before;
  for (int i = 100; i < 150; ++i) {
    colours_after[i] ^= 0x00FFFF;
  }
  Picture partly(scaler);
  scaler.Draw(before, colours_before, nullptr, partly.Bytes(), partly.PitchBytes());
  const FrameScaler::Shown shown{before, 100, 50};
  const auto rows = scaler.Draw(after, colours_after, &shown, partly.Bytes(), partly.PitchBytes());
  Picture whole(scaler);
  scaler.Draw(after, colours_after, nullptr, whole.Bytes(), whole.PitchBytes());
  EXPECT_EQ(partly.pixels, whole.pixels);
  EXPECT_NE(rows[57], 0u);
  EXPECT_NE(rows[150], 0u);
}

// With no colour changed, rows whose indices stayed are left alone.
TEST_P(FrameScalerTest, LeavesUnchangedRowsAlone) {
  const FrameScaler scaler(GetParam().width, GetParam().height);
  const auto before = Pattern(2);
  auto indices = before;
  indices[120 * 320 + 5] ^= 1;
  const auto colours = Colours(0);
  Picture picture(scaler);
  const FrameScaler::Shown shown{before, 0, 0};
  const auto rows = scaler.Draw(indices, colours, &shown, picture.Bytes(), picture.PitchBytes());
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](uint64_t blocks) { return blocks != 0; }),
            1);
  EXPECT_EQ(rows[120], 1u) << "only the first block of the row";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameScalerTest,
                         ::testing::Values(Size{320, 200}, Size{640, 480}, Size{960, 720},
                                           Size{1280, 960}, Size{1001, 613}, Size{321, 201}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

struct BandCase {
  std::string name;
  std::vector<std::pair<int, uint64_t>> rows;  // source row, blocks drawn
  std::vector<FrameScaler::Band> bands;
};

void PrintTo(const BandCase& test, std::ostream* out) {
  *out << test.name;
}

class FrameScalerBands : public ::testing::TestWithParam<BandCase> {};

// At twice the frame's size a block is 16 picture columns, a row two picture
// rows: each run of drawn rows gives the areas of their drawn blocks, which
// join across fewer than four blocks drawn by none of them.
TEST_P(FrameScalerBands, CoverWhatWasDrawnInFewAreas) {
  const FrameScaler scaler(640, 400);
  FrameScaler::SourceRows rows{};
  for (const auto& [row, blocks] : GetParam().rows) {
    rows[row] = blocks;
  }
  const std::vector<FrameScaler::Band> bands = scaler.Bands(rows);
  ASSERT_EQ(bands.size(), GetParam().bands.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    const FrameScaler::Band& want = GetParam().bands[i];
    EXPECT_EQ(bands[i].top, want.top) << i;
    EXPECT_EQ(bands[i].bottom, want.bottom) << i;
    EXPECT_EQ(bands[i].left, want.left) << i;
    EXPECT_EQ(bands[i].right, want.right) << i;
  }
}

constexpr uint64_t Block(int block) {
  return uint64_t{1} << block;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameScalerBands,
    ::testing::Values(
        BandCase{"Nothing", {}, {}}, BandCase{"OneBlock", {{10, Block(0)}}, {{20, 22, 0, 16}}},
        BandCase{"TheLastBlock", {{199, Block(39)}}, {{398, 400, 624, 640}}},
        BandCase{"AWholeRow", {{5, (Block(40) - 1)}}, {{10, 12, 0, 640}}},
        BandCase{"TheUnionOfTheirRows", {{10, Block(3)}, {11, Block(5)}}, {{20, 24, 48, 96}}},
        BandCase{"AcrossAGapOfThree", {{10, Block(2) | Block(6)}}, {{20, 22, 32, 112}}},
        BandCase{"ApartAcrossAGapOfFour",
                 {{10, Block(2) | Block(7)}},
                 {{20, 22, 32, 48}, {20, 22, 112, 128}}},
        BandCase{"MirroredHalves",
                 {{50, Block(1) | Block(38)}, {51, Block(2) | Block(37)}},
                 {{100, 104, 16, 48}, {100, 104, 592, 624}}},
        BandCase{"TwoRunsOfRows", {{0, Block(0)}, {2, Block(0)}}, {{0, 2, 0, 16}, {4, 6, 0, 16}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
