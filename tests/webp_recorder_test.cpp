// SPDX-License-Identifier: MIT
#include "platform/record/webp/webp_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/recording_support.h"
#include "support/scratch_directory.h"
#include "support/webp_reader.h"

namespace {

using recording_test::ReadWebp;
using recording_test::SyntheticFrame;
using recording_test::TicksFrom;
using recording_test::WebpAnimation;

// Milliseconds of emulated time that ticks take.
double EmulatedMs(int64_t ticks, const platform::RefreshRate& rate) {
  // A tick lasts denominator / numerator seconds, so 3 ticks at {60, 1} take 3 * 1000 * 1 / 60 =
  // 50 ms. The casts keep the division from dropping the fraction.
  return static_cast<double>(ticks) * 1000.0 * static_cast<double>(rate.denominator) /
         static_cast<double>(rate.numerator);
}

// The cases fill these fields by position, so a new field belongs at the end, with a default. The
// test reads the first tick and divides by ticks_per_picture, so ticks must not be empty and
// ticks_per_picture must not be 0.
struct WebpCase {
  std::string name;
  std::vector<int64_t> ticks;  // the ticks that reach the recorder, in order
  platform::RefreshRate rate;
  int64_t ticks_per_picture = 1;  // how many ticks in a row show the same picture
  bool four_three = false;
  int32_t scale = 1;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// object's bytes.
void PrintTo(const WebpCase& test, std::ostream* out) {
  *out << test.name;
}

class WebpRecorderTest : public testing::TestWithParam<WebpCase> {};

// Every tick is a frame, shown from its tick until the next tick recorded,
// with the exact picture of its tick; the running total of the durations
// keeps to the emulated time.
TEST_P(WebpRecorderTest, HoldsEveryTickAtTheEmulatedPace) {
  const WebpCase& test = GetParam();
  ScratchDirectory directory;
  const std::string path = directory / "out.webp";
  const platform::PictureShape shape{test.four_three, test.scale};
  // Rounds a tick down to the first of its group: with 3 ticks per picture, ticks 3, 4 and 5 all
  // give 3, while 1 and 2 give 0.
  const auto picture_tick = [&](int64_t tick) {
    return tick / test.ticks_per_picture * test.ticks_per_picture;
  };
  {
    platform::WebpRecorder recorder(path, test.rate, shape);
    for (const int64_t tick : test.ticks) {
      SyntheticFrame frame(picture_tick(tick));
      // The picture comes from the group's tick but the frame carries its own, so held pictures
      // still reach the recorder as separate ticks.
      frame.tick = tick;
      recorder.AddFrame(frame.AsFrame());
    }
    recorder.Finish();
  }

  const WebpAnimation webp = ReadWebp(path);
  EXPECT_EQ(webp.width, 320 * test.scale);
  // 4:3 makes 200 rows into 240, so FourThreeScaledTwice expects 640 x 480.
  EXPECT_EQ(webp.height, (test.four_three ? 240 : 200) * test.scale);
  EXPECT_EQ(webp.loop_count, 0) << "the animation does not loop for ever";
  EXPECT_TRUE(webp.every_pixel_opaque);
  // The loop indexes both lists with i, so a differing count has to stop the test here.
  ASSERT_EQ(webp.frames.size(), test.ticks.size());
  const int64_t first = test.ticks.front();
  for (size_t i = 0; i < webp.frames.size(); ++i) {
    // A frame lasts until the next recorded tick, and the last one for a single tick. In
    // SkippedTicks, tick 3 is followed by 5 and so ends 5 - 1 = 4 ticks after the start; tick 23
    // ends at 24 - 1 = 23.
    const int64_t end_tick = i + 1 < test.ticks.size() ? test.ticks[i + 1] : test.ticks[i] + 1;
    // Half a millisecond is the most that rounding to whole milliseconds can cost. Checking the
    // running end, not each duration, catches errors that add up.
    EXPECT_LE(std::abs(webp.end_ms[i] - EmulatedMs(end_tick - first, test.rate)), 0.5)
        << "frame " << i << " ends at " << webp.end_ms[i] << " ms";
    const Picture expected =
        Enlarged(SyntheticFrame(picture_tick(test.ticks[i])).Expected(test.four_three), test.scale);
    EXPECT_TRUE(webp.frames[i].colours == expected.colours)
        << "frame " << i << " is not the emulated frame of tick " << test.ticks[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebpRecorderTest,
    testing::Values(
        WebpCase{"VgaRate", TicksFrom(1, 30), platform::VgaRefreshRate},
        WebpCase{"OneTick", {1}, platform::VgaRefreshRate},
        WebpCase{"FirstTickLate", TicksFrom(7, 20), platform::VgaRefreshRate},
        WebpCase{"SixtyHertz", TicksFrom(1, 20), {60, 1}},
        WebpCase{"ThousandHertz", TicksFrom(1, 20), {1000, 1}},
        WebpCase{"SkippedTicks", {1, 2, 3, 5, 6, 9, 10, 11, 15, 16, 23}, platform::VgaRefreshRate},
        WebpCase{"PicturesHeldForTicks", TicksFrom(1, 20), platform::VgaRefreshRate, 3},
        WebpCase{"FourThreeScaledTwice", TicksFrom(1, 6), platform::VgaRefreshRate, 1, true, 2}),
    [](const testing::TestParamInfo<WebpCase>& info) { return info.param.name; });

struct RunCase {
  std::string name;
  std::vector<std::string> options;
  std::string file = "run.webp";  // the extension in any case
};

void PrintTo(const RunCase& test, std::ostream* out) {
  *out << test.name;
}

class WebpRecordingTest : public testing::TestWithParam<RunCase> {};

// A whole headless run: the WebP, decoded by libwebp, holds every frame of the
// same run recorded frame by frame as PNG, though its frames hold only what
// changed and are encoded side by side.
TEST_P(WebpRecordingTest, HoldsEveryFrameOfTheRun) {
  const RunCase& test = GetParam();
  ScratchDirectory directory;
  std::vector<std::string> webp_run = test.options;
  std::vector<std::string> png_run = test.options;
  webp_run.push_back("--record=" + (directory / test.file));
  png_run.push_back("--record=" + (directory / "f%05d.png"));
  // The two runs differ only in their --record option, so the PNG files can serve as the reference
  // for the WebP.
  for (const auto& arguments : {webp_run, png_run}) {
    const ProgramResult outcome = recording_test::RunHeadless(arguments);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  }
  const std::vector<std::string> files = directory.Files();
  // All files but the WebP count as PNG frames, so a stray file also upsets the comparison with
  // RetracesPerCycle below.
  const size_t png_frames = files.size() - 1;
  ASSERT_EQ(files.back(), test.file) << "a temporary file was left behind";
  // One display cycle at the VGA rate.
  EXPECT_EQ(png_frames, static_cast<size_t>(RetracesPerCycle));

  const WebpAnimation webp = ReadWebp(directory / test.file);
  EXPECT_EQ(webp.loop_count, 0);
  ASSERT_EQ(webp.frames.size(), png_frames);
  // Whole, opaque frames would pass the pixel comparison too; these two checks make sure that the
  // run really exercises partial frames.
  EXPECT_GT(webp.cropped_frames, static_cast<int32_t>(webp.frames.size()) / 2);
  EXPECT_GT(webp.blending_frames, static_cast<int32_t>(webp.frames.size()) / 2);
  for (size_t i = 0; i < webp.frames.size(); ++i) {
    const double emulated_ms = static_cast<double>(i + 1) * 1000.0 *
                               static_cast<double>(platform::VgaRefreshRate.denominator) /
                               static_cast<double>(platform::VgaRefreshRate.numerator);
    ASSERT_LE(std::abs(webp.end_ms[i] - emulated_ms), 0.5)
        << "after frame " << i << " the WebP has played " << webp.end_ms[i] << " ms";
    const int32_t duration = webp.end_ms[i] - (i > 0 ? webp.end_ms[i - 1] : 0);
    // At about 70 Hz a tick takes 14.29 ms. The ends 14.29, 28.57 and 42.86 round to 14, 29 and
    // 43, which gives durations of 14, 15 and 14.
    EXPECT_TRUE(duration == 14 || duration == 15) << "frame " << i << " lasts " << duration;
    char name[32];
    // The PNG names count from 1 and the WebP frames from 0.
    std::snprintf(name, sizeof name, "f%05zu.png", i + 1);
    const Picture expected = recording_test::ReadIndexedPng(directory / name);
    ASSERT_EQ(webp.frames[i].height, expected.height);
    ASSERT_TRUE(webp.frames[i].colours == expected.colours)
        << "WebP frame " << i << " differs from the emulated frame " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WebpRecordingTest,
    testing::Values(RunCase{"SquarePixels", {"--cycles=1"}},
                    RunCase{"FourThree", {"--cycles=1", "--aspect=4:3"}},
                    RunCase{"ScaledTwice", {"--cycles=1", "--scale=2"}, "run.WebP"}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

}  // namespace
