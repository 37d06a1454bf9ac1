// SPDX-License-Identifier: MIT
#include "platform/record/gif/gif_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/recording_support.h"

namespace {

using recording_test::GifAnimation;
using recording_test::ReadGif;

using recording_test::SyntheticFrame;
using recording_test::TicksFrom;

constexpr int32_t Width = 320;
constexpr int32_t Height = 200;

// What the frames show. Every pixel changes colour each tick in Shifting; a
// square moves over a still screen in MovingSquare, so frames are cropped and
// mostly transparent; and in AllColoursChange the changed pixels show all 256
// colours, with pixels that kept their colour among them, so no index is left
// for transparency.
enum class Pictures { Shifting, MovingSquare, AllColoursChange };

struct GifCase {
  std::string name;
  std::vector<int64_t> ticks;  // the ticks that reach the recorder, in order
  platform::RefreshRate rate;
  int64_t ticks_per_frame = 2;  // the fewest ticks that last two hundredths
  bool four_three = false;
  bool ticks_skipped = false;
  Pictures pictures = Pictures::Shifting;
};

SyntheticFrame PictureAt(Pictures pictures, int64_t tick) {
  SyntheticFrame frame(tick);
  if (pictures == Pictures::Shifting) {
    return frame;
  }
  for (size_t i = 0; i < frame.colours.size(); ++i) {
    const size_t index = i / 3;
    const size_t channel = i % 3;
    frame.colours[i] = static_cast<uint8_t>(channel == 0   ? index % 64
                                            : channel == 1 ? index / 64 * 16
                                                           : 7);
  }
  for (int32_t y = 0; y < Height; ++y) {
    for (int32_t x = 0; x < Width; ++x) {
      uint8_t& pixel = frame.pixels[static_cast<size_t>(y * Width + x)];
      if (pictures == Pictures::MovingSquare) {
        const int32_t left = static_cast<int32_t>(tick * 3 % 300);
        pixel = x >= left && x < left + 10 && y >= 50 && y < 60 ? 2 : 1;
      } else {
        const bool kept = y >= 100 || (x >= 100 && x < 120);
        pixel = kept ? 5 : static_cast<uint8_t>((x + tick) % 256);
      }
    }
  }
  return frame;
}

void PrintTo(const GifCase& test, std::ostream* out) {
  *out << test.name;
}

class GifRecorderTest : public testing::TestWithParam<GifCase> {};

// The GIF is checked against a model of what a viewer of the emulated screen
// saw: a GIF frame starts every two ticks (at the VGA rate) from the first, shows the latest
// frame at that moment, and runs into the next one that shows another frame.
TEST_P(GifRecorderTest, PlaysTheFramesAtTheEmulatedPace) {
  const GifCase& test = GetParam();
  ScratchDirectory directory;
  const std::string path = directory / "out.gif";
  const platform::PictureShape shape{test.four_three, 0};
  {
    platform::GifRecorder recorder(path, test.rate, shape);
    for (const int64_t tick : test.ticks) {
      const SyntheticFrame frame = PictureAt(test.pictures, tick);
      recorder.AddFrame(frame.AsFrame());
    }
    recorder.Finish();
  }

  const int64_t first = test.ticks.front();
  std::vector<int64_t> shown_ticks;  // the tick of the frame each GIF frame shows
  std::vector<int64_t> start_ticks;
  for (int64_t start = first; start <= test.ticks.back(); start += test.ticks_per_frame) {
    int64_t latest = first;
    for (const int64_t tick : test.ticks) {
      if (tick <= start) {
        latest = tick;
      }
    }
    if (shown_ticks.empty() || shown_ticks.back() != latest) {
      shown_ticks.push_back(latest);
      start_ticks.push_back(start);
    }
  }
  const int64_t end_tick =
      first + test.ticks_per_frame * ((test.ticks.back() - first) / test.ticks_per_frame + 1);
  start_ticks.push_back(end_tick);

  const GifAnimation gif = ReadGif(path);
  EXPECT_EQ(gif.width, Width);
  EXPECT_EQ(gif.height, test.four_three ? 240 : Height);
  EXPECT_TRUE(gif.loops_forever) << "no NETSCAPE2.0 loop extension before the first frame";
  EXPECT_EQ(gif.disposing_frames, 0);
  ASSERT_EQ(gif.frames.size(), shown_ticks.size());
  const double rate_hz =
      static_cast<double>(test.rate.numerator) / static_cast<double>(test.rate.denominator);
  const double frame_cs = static_cast<double>(test.ticks_per_frame) * 100.0 / rate_hz;
  int64_t total_cs = 0;
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    if (!test.ticks_skipped) {
      // The frame's ticks rounded down or up: 2 or 3 hundredths at the VGA rate.
      EXPECT_LT(std::abs(gif.delays_cs[i] - frame_cs), 1.0)
          << "frame " << i << " has a delay of " << gif.delays_cs[i] << " hundredths";
    }
    total_cs += gif.delays_cs[i];
    const double emulated_cs = static_cast<double>(start_ticks[i + 1] - first) * 100.0 / rate_hz;
    EXPECT_LE(std::abs(static_cast<double>(total_cs) - emulated_cs), 1.0)
        << "after frame " << i << " the GIF has played " << total_cs
        << " hundredths, the emulated screen " << emulated_cs;
    EXPECT_TRUE(gif.frames[i].colours ==
                PictureAt(test.pictures, shown_ticks[i]).Expected(test.four_three).colours)
        << "frame " << i << " is not the emulated frame of tick " << shown_ticks[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifRecorderTest,
    testing::Values(GifCase{"OddNumberOfTicks", TicksFrom(1, 71), platform::VgaRefreshRate},
                    GifCase{"EvenNumberOfTicks", TicksFrom(1, 70), platform::VgaRefreshRate},
                    GifCase{"FirstTickLate", TicksFrom(5, 40), platform::VgaRefreshRate},
                    GifCase{"SixtyHertz", TicksFrom(1, 120), {60, 1}},
                    GifCase{"FiftyHertzEveryTick", TicksFrom(1, 50), {50, 1}, 1},
                    GifCase{"ThousandHertz", TicksFrom(1, 400), {1000, 1}, 20},
                    GifCase{"FourThreeRepeatsEveryFifthRow", TicksFrom(1, 9),
                            platform::VgaRefreshRate, 2, true},
                    GifCase{"SkippedTicks",
                            {1, 2, 3, 5, 6, 9, 10, 11, 15, 16, 23, 24},
                            platform::VgaRefreshRate,
                            2,
                            false,
                            true},
                    GifCase{"MovingSquare", TicksFrom(1, 40), platform::VgaRefreshRate, 2, false,
                            false, Pictures::MovingSquare},
                    GifCase{"MovingSquareFourThree", TicksFrom(1, 40), platform::VgaRefreshRate, 2,
                            true, false, Pictures::MovingSquare},
                    GifCase{"AllColoursChange", TicksFrom(1, 20), platform::VgaRefreshRate, 2,
                            false, false, Pictures::AllColoursChange}),
    [](const testing::TestParamInfo<GifCase>& info) { return info.param.name; });

struct RunCase {
  std::string name;
  std::vector<std::string> options;
};

void PrintTo(const RunCase& test, std::ostream* out) {
  *out << test.name;
}

class GifRecordingTest : public testing::TestWithParam<RunCase> {};

// A whole headless run: the GIF, played as a player composites it, holds
// every second frame of the same run recorded frame by frame as PNG, though
// its frames hold only what changed.
TEST_P(GifRecordingTest, HoldsEverySecondFrameOfTheRun) {
  ScratchDirectory directory;
  std::vector<std::string> gif_run = GetParam().options;
  std::vector<std::string> png_run = GetParam().options;
  gif_run.push_back("--record=" + (directory / "run.gif"));
  png_run.push_back("--record=" + (directory / "f%05d.png"));
  for (const auto& arguments : {gif_run, png_run}) {
    const ProgramResult outcome = recording_test::RunHeadless(arguments);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  }
  const std::vector<std::string> files = directory.Files();
  const int64_t png_frames = static_cast<int64_t>(files.size()) - 1;
  ASSERT_GT(png_frames, 100);
  ASSERT_EQ(files.back(), "run.gif") << "a temporary file was left behind";

  const GifAnimation gif = ReadGif(directory / "run.gif");
  ASSERT_EQ(static_cast<int64_t>(gif.frames.size()), (png_frames + 1) / 2);
  EXPECT_GT(gif.cropped_frames, static_cast<int32_t>(gif.frames.size()) / 2);
  EXPECT_GT(gif.transparent_frames, static_cast<int32_t>(gif.frames.size()) / 2);
  EXPECT_EQ(gif.disposing_frames, 0);
  int64_t total_cs = 0;
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    total_cs += gif.delays_cs[i];
    char name[32];
    std::snprintf(name, sizeof name, "f%05zu.png", 2 * i + 1);
    const Picture expected = recording_test::ReadIndexedPng(directory / name);
    ASSERT_EQ(gif.frames[i].height, expected.height);
    ASSERT_TRUE(gif.frames[i].colours == expected.colours)
        << "GIF frame " << i << " differs from the emulated frame " << name;
  }
  const double emulated_cs = static_cast<double>(2 * gif.frames.size()) * 100.0 *
                             static_cast<double>(platform::VgaRefreshRate.denominator) /
                             static_cast<double>(platform::VgaRefreshRate.numerator);
  EXPECT_LE(std::abs(static_cast<double>(total_cs) - emulated_cs), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GifRecordingTest,
    testing::Values(RunCase{"SquarePixels", {"--cycles=1"}},
                    RunCase{"FourThree", {"--cycles=1", "--aspect=4:3"}},
                    // A frame's codes end a byte into a sub-block.
                    RunCase{"EndCodesPastASubBlock", {"--cycles=1", "--start-time=01:31:02.03"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

}  // namespace
