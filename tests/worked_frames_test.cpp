// SPDX-License-Identifier: MIT
// Whole recorded frames against frames worked out here, pixel by pixel, from
// the draws the log names: the first segment of a cycle on the screen the
// mode set or the clearing left, and the fade taking the rotated colours to
// black entry by entry. The goldens guard against any change; these say what
// the right frame is.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/png_decode.h"
#include "support/recording_support.h"
#include "support/scratch_directory.h"

namespace {

using recording_test::Rgb;

constexpr int Width = 320;
constexpr int Height = 200;
// Scheme 6: 16 rows of 16 entries, red rising across each row over the row
// profiles, raised by 3, in green and blue.
constexpr int Scheme = 6;
constexpr std::array<int, 16> EarlyPeak = {0, 12, 24, 36, 48, 60, 48, 36, 24, 12, 0, 0, 0, 0, 0, 0};
constexpr std::array<int, 16> LatePeak = {0, 0, 0, 0, 0, 0, 12, 24, 36, 48, 60, 50, 40, 30, 20, 10};
// Palette rotations in a figure: one after each of its 501 segments.
constexpr int SegmentsPerFigure = 501;

// Entry e of scheme 6 as the screen shows it, six-bit levels scaled to eight bits.
Rgb SchemeColour(int entry) {
  const auto eight_bit = [](int six_bit) {
    return static_cast<uint8_t>(std::lround(six_bit * 255.0 / 63.0));
  };
  const int row = entry / 16;
  return {eight_bit(4 * (entry % 16)), eight_bit(LatePeak[static_cast<size_t>(row)] + 3),
          eight_bit(EarlyPeak[static_cast<size_t>(row)] + 3)};
}

// The first figure's draws, as the log names them.
struct Draws {
  int b = 0;
  int s = 0;
  int k = 0;
  int x0 = 0;
  int y0 = 0;
};

// A frame's pixels as palette indices and colours.
using Indices = std::vector<uint8_t>;

// Sets the point (x, y) from the centre and its three mirror images.
void PlotMirrored(Indices& pixels, int x, int y, uint8_t colour) {
  if (x < -160 || x > 159 || y < -100 || y > 99) {
    return;
  }
  for (const int column : {160 + x, 159 - x}) {
    for (const int row : {100 + y, 99 - y}) {
      pixels[static_cast<size_t>(row * Width + column)] = colour;
    }
  }
}

// The segment between the corners of the box the two points span, stepped
// in fixed point from one step past its start corner.
void DrawSegment(Indices& pixels, int x1, int y1, int x2, int y2, uint8_t colour) {
  if (x1 > x2) {
    std::swap(x1, x2);
  }
  if (y1 > y2) {
    std::swap(y1, y2);
  }
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  if (dx == 0) {
    for (int y = y1; y <= y2; ++y) {
      PlotMirrored(pixels, x1, y, colour);
    }
  } else if (dy == 0) {
    for (int x = x1; x <= x2; ++x) {
      PlotMirrored(pixels, x, y1, colour);
    }
  } else if (dy > dx) {
    int accumulator = x1 * 128;
    for (int y = y1; y <= y2; ++y) {
      accumulator += dx * 128 / dy;
      PlotMirrored(pixels, accumulator / 128, y, colour);
    }
  } else {
    int accumulator = y1 * 256;
    for (int x = x1; x <= x2; ++x) {
      accumulator += dy * 256 / dx;
      PlotMirrored(pixels, x, accumulator / 256, colour);
    }
  }
}

// A cleared screen with the first figure's first segment on it: its second
// point on the main ellipse at angle s less the epicycle, which starts at angle 0.
Indices FirstSegment(const Draws& draws) {
  Indices pixels(Width * Height, 0);
  const double q = draws.k * 0.125;
  const int x = 83 + static_cast<int>(std::lround(std::cos(draws.s) * 62.5)) -
                static_cast<int>(std::lround(125 * q));
  const int y = 50 + static_cast<int>(std::lround(std::sin(draws.s) * 50.0));
  DrawSegment(pixels, draws.x0, draws.y0, x, y, static_cast<uint8_t>(draws.b % 128));
  return pixels;
}

class WorkedFramesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>();
    const ProgramResult result =
        recording_test::RunHeadless({"--scheme=" + std::to_string(Scheme), "--frames=1300",
                                     "--verbose", "--record=" + (*scratch_ / "f%05d.png")});
    log_ = result.err;
    ASSERT_EQ(result.exit_code, 0) << result.err;
  }

  static void TearDownTestSuite() { scratch_.reset(); }

  static DecodedPng Frame(int64_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05lld.png", static_cast<long long>(tick));
    const std::optional<DecodedPng> png = DecodeIndexedPng(*scratch_ / name);
    if (!png) {
      ADD_FAILURE() << "no frame " << name;
      return {};
    }
    return *png;
  }

  // The tick of the first log line holding text, or -1.
  static int64_t TickOf(const std::string& text) {
    const size_t at = log_.find(text);
    if (at == std::string::npos) {
      return -1;
    }
    const size_t line = log_.rfind('\n', at);
    return std::atoll(log_.c_str() + (line == std::string::npos ? 0 : line + 1));
  }

  // The draws of the nth cycle's first figure.
  static Draws DrawsOf(int nth) {
    Draws draws;
    size_t at = 0;
    for (int i = 0; i < nth && at != std::string::npos; ++i) {
      at = log_.find(" figure 1 ", i == 0 ? 0 : at + 1);
    }
    EXPECT_NE(at, std::string::npos) << log_;
    if (at != std::string::npos) {
      std::sscanf(log_.c_str() + at, " figure 1 b=%d s=%d k=%d x0=%d y0=%d", &draws.b, &draws.s,
                  &draws.k, &draws.x0, &draws.y0);
    }
    return draws;
  }

  // Every pixel of frame shows the colour that colour_of gives its index.
  template <typename ColourOf>
  static void ExpectPixels(const DecodedPng& frame, const ColourOf& colour_of,
                           const std::optional<Indices>& indices) {
    ASSERT_EQ(frame.width, Width);
    ASSERT_EQ(frame.height, Height);
    int wrong = 0;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const uint8_t index = frame.At(x, y);
        const uint8_t wanted = indices ? (*indices)[static_cast<size_t>(y * Width + x)] : index;
        const Rgb shown = frame.palette.at(index);
        const Rgb expected = colour_of(wanted);
        if (shown != expected && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " shows " << int{shown[0]} << ","
                        << int{shown[1]} << "," << int{shown[2]} << " for " << int{expected[0]}
                        << "," << int{expected[1]} << "," << int{expected[2]};
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
  }

  static std::unique_ptr<ScratchDirectory> scratch_;
  static std::string log_;
};

std::unique_ptr<ScratchDirectory> WorkedFramesTest::scratch_;
std::string WorkedFramesTest::log_;

// Tick 1: the screen the mode set left, in entry 0, with the first segment in
// entry b mod 128 of the palette as it was loaded, before any rotation reached
// the adapter.
TEST_F(WorkedFramesTest, FirstSegmentOnTheBlankScreen) {
  const Indices expected = FirstSegment(DrawsOf(1));
  ExpectPixels(Frame(1), SchemeColour, expected);
}

// The first tick of the second cycle: nothing of the first cycle is left on
// the cleared screen, only the new first segment in the new palette.
TEST_F(WorkedFramesTest, FirstSegmentOnTheClearedScreen) {
  const int64_t second_cycle = TickOf(" cycle 2 ");
  ASSERT_GT(second_cycle, 0) << log_;
  const Indices expected = FirstSegment(DrawsOf(2));
  ExpectPixels(Frame(second_cycle + 1), SchemeColour, expected);
}

// The fade: at its m-th tick entries 255 down to 256 - m are black. The rest
// show the palette as the last rotations left it on the adapter: the lower
// half as sent after the second figure's last segment (1,002 rotations of
// entries 1 to 255), the upper half one segment earlier; entry 0 never turns.
TEST_F(WorkedFramesTest, FadeTakesTheRotatedColoursToBlackFromTheTop) {
  const int64_t fade = TickOf(" fade");
  ASSERT_GT(fade, 0) << log_;
  constexpr int Rotations = 2 * SegmentsPerFigure;
  for (const int m : {0, 1, 64, 128, 200, 254}) {
    SCOPED_TRACE("fade tick " + std::to_string(m));
    const auto colour_of = [m](uint8_t index) -> Rgb {
      if (index == 0) {
        return SchemeColour(0);
      }
      if (index >= 256 - m) {
        return {0, 0, 0};
      }
      const int rotations = index < 128 ? Rotations : Rotations - 1;
      return SchemeColour((index - 1 + rotations) % 255 + 1);
    };
    ExpectPixels(Frame(fade + 1 + m), colour_of, std::nullopt);
  }
}

}  // namespace
