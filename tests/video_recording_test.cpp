// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/record/recorder_factory.h"
#include "support/recording_support.h"

namespace {

using recording_test::OnPath;
using recording_test::RunHeadless;

constexpr int64_t Frames = 100;

struct VideoCase {
  std::string name;
  std::string extension;
  std::vector<std::string> options;
  int32_t width;
  int32_t height;
  std::string pixel_aspect;  // as ffprobe gives it; "1:1" also takes its "N/A"
  std::string rate;          // exact, or empty where the container keeps milliseconds
  double rate_hz;            // what the rate must be within a hundredth
  int32_t colour_tolerance;  // largest difference per channel; -1: lossy, not compared
  int32_t scale;
  std::string codec;  // the stream's codec and pixel format, as ffprobe names them
};

void PrintTo(const VideoCase& test, std::ostream* out) {
  *out << test.name;
}

std::map<std::string, std::string> Probe(const std::string& path) {
  const ProgramResult probe = RunProgram(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=width,height,r_frame_rate,nb_read_frames,sample_aspect_ratio,codec_name,pix_fmt",
       "-of", "default=noprint_wrappers=1", path});
  std::map<std::string, std::string> fields;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return fields;
}

double Ratio(const std::string& fraction, char separator) {
  const size_t at = fraction.find(separator);
  if (at == std::string::npos) {
    return 0;
  }
  return std::stod(fraction.substr(0, at)) / std::stod(fraction.substr(at + 1));
}

// Every frame of a video as packed eight-bit RGB, through ffmpeg's decoder.
std::string DecodeToRgb(const std::string& path) {
  const ProgramResult decoded = RunProgram(
      {"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  return decoded.out;
}

// The largest difference in one colour channel between the decoded frame
// number index and the expected picture.
int32_t WorstDifference(const std::string& decoded, int64_t index, const Picture& expected) {
  const size_t frame_bytes = expected.colours.size() * 3;
  const auto* got =
      reinterpret_cast<const uint8_t*>(decoded.data()) + static_cast<size_t>(index) * frame_bytes;
  int32_t worst = 0;
  for (size_t i = 0; i < frame_bytes; ++i) {
    worst = std::max(worst, std::abs(int32_t{got[i]} - int32_t{Channel(expected.colours[i / 3],
                                                                       static_cast<int>(i % 3))}));
  }
  return worst;
}

class VideoRecordingTest : public testing::TestWithParam<VideoCase> {};

// Records a short headless run, reads it back with ffprobe for its shape and
// with ffmpeg for its colours, and compares those with the same run recorded
// frame by frame as PNG.
TEST_P(VideoRecordingTest, DecodesToTheEmulatedFrames) {
  const VideoCase& test = GetParam();
  if (!OnPath("ffprobe") || !OnPath("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }
  ScratchDirectory directory;
  const std::string video = directory / ("run" + test.extension);
  std::vector<std::string> arguments = test.options;
  arguments.push_back("--frames=" + std::to_string(Frames));
  arguments.push_back("--record=" + video);
  const ProgramResult recorded = RunHeadless(arguments);
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  EXPECT_EQ(directory.Files(), std::vector<std::string>{"run" + test.extension});

  const auto fields = Probe(video);
  EXPECT_EQ(fields.at("nb_read_frames"), std::to_string(Frames));
  EXPECT_EQ(fields.at("width"), std::to_string(test.width));
  EXPECT_EQ(fields.at("height"), std::to_string(test.height));
  const std::string pixel_aspect = fields.at("sample_aspect_ratio");
  if (test.pixel_aspect == "1:1") {
    EXPECT_TRUE(pixel_aspect == "1:1" || pixel_aspect == "N/A") << "pixel aspect " << pixel_aspect;
  } else {
    // WebM keeps the display size in whole pixels: 4:3 of 400 rows is 533 wide.
    EXPECT_NEAR(Ratio(pixel_aspect, ':'), Ratio(test.pixel_aspect, ':'), 0.001)
        << "pixel aspect " << pixel_aspect;
  }
  if (!test.rate.empty()) {
    EXPECT_EQ(fields.at("r_frame_rate"), test.rate);
  }
  EXPECT_NEAR(Ratio(fields.at("r_frame_rate"), '/'), test.rate_hz, 0.01);
  EXPECT_EQ(fields.at("codec_name") + " " + fields.at("pix_fmt"), test.codec);
  if (test.colour_tolerance < 0) {
    return;
  }

  const std::string decoded = DecodeToRgb(video);
  const size_t frame_bytes = static_cast<size_t>(test.width) * static_cast<size_t>(test.height) * 3;
  ASSERT_EQ(decoded.size(), frame_bytes * Frames);
  std::vector<std::string> reference_run = {"--frames=" + std::to_string(Frames),
                                            "--record=" + (directory / "f%05d.png")};
  ASSERT_EQ(RunHeadless(reference_run).exit_code, 0);
  for (int64_t frame = 0; frame < Frames; ++frame) {
    char name[32];
    const long long number = frame + 1;
    std::snprintf(name, sizeof name, "f%05lld.png", number);
    const Picture expected = Enlarged(recording_test::ReadIndexedPng(directory / name), test.scale);
    ASSERT_EQ(expected.colours.size() * 3, frame_bytes);
    const int32_t worst = WorstDifference(decoded, frame, expected);
    ASSERT_LE(worst, test.colour_tolerance) << "frame " << frame + 1 << " is off by " << worst;
  }
}

constexpr double VgaHz = static_cast<double>(platform::VgaRefreshRate.numerator) /
                         static_cast<double>(platform::VgaRefreshRate.denominator);

// Videos show 4:3 by default, told as pixels of 5:6 on the 200 rows, and the
// 4:2:0 formats (mp4, webm) are enlarged twice by default.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoRecordingTest,
    testing::Values(
        // The y4m conversion is BT.601 in studio range: a decoder's way back
        // to eight bits may differ from ours by a level or two.
        VideoCase{
            "Y4m", ".y4m", {}, 320, 200, "5:6", "125875/1796", VgaHz, 3, 1, "rawvideo yuv444p"},
        VideoCase{"Y4mFourThreeScaled",
                  ".y4m",
                  {"--aspect=4:3", "--scale=2"},
                  640,
                  400,
                  "5:6",
                  "125875/1796",
                  VgaHz,
                  3,
                  2,
                  "rawvideo yuv444p"},
        VideoCase{"Y4mSquareSixtyHertz",
                  ".Y4M",
                  {"--refresh=60", "--aspect=1:1"},
                  320,
                  200,
                  "1:1",
                  "60/1",
                  60.0,
                  3,
                  1,
                  "rawvideo yuv444p"},
        VideoCase{"MkvLossless", ".MKV", {}, 320, 200, "5:6", "", VgaHz, 0, 1, "ffv1 bgr0"},
        VideoCase{"MkvLosslessSquareScaled",
                  ".mkv",
                  {"--aspect=1:1", "--scale=2"},
                  640,
                  400,
                  "1:1",
                  "",
                  VgaHz,
                  0,
                  2,
                  "ffv1 bgr0"},
        VideoCase{"Mp4", ".Mp4", {}, 640, 400, "5:6", "125875/1796", VgaHz, -1, 2, "h264 yuv420p"},
        VideoCase{"Mp4SquareScaleOne",
                  ".mp4",
                  {"--aspect=1:1", "--scale=1"},
                  320,
                  200,
                  "1:1",
                  "125875/1796",
                  VgaHz,
                  -1,
                  1,
                  "h264 yuv420p"},
        VideoCase{"Webm", ".webm", {}, 640, 400, "5:6", "", VgaHz, -1, 2, "vp9 yuv420p"},
        VideoCase{"WebmFourThreeScaled",
                  ".webm",
                  {"--aspect=4:3", "--scale=3"},
                  960,
                  600,
                  "5:6",
                  "",
                  VgaHz,
                  -1,
                  3,
                  "vp9 yuv420p"}),
    [](const testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

struct SkipCase {
  std::string name;
  std::string extension;
  int32_t colour_tolerance;
};

void PrintTo(const SkipCase& test, std::ostream* out) {
  *out << test.name;
}

class VideoSkippedTicksTest : public testing::TestWithParam<SkipCase> {};

// Real time may fall behind and skip ticks; the video still has one frame per
// tick, the skipped ones showing the frame before, as the screen did.
TEST_P(VideoSkippedTicksTest, RepeatsTheFrameBeforeASkippedTick) {
  const SkipCase& test = GetParam();
  if (!OnPath("ffprobe") || !OnPath("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }
  ScratchDirectory directory;
  platform::Settings settings;
  settings.record = directory / ("skips" + test.extension);
  const std::vector<int64_t> ticks = {1, 2, 3, 6, 7, 10};
  {
    const std::unique_ptr<platform::Recorder> recorder = platform::CreateRecorder(settings);
    for (const int64_t tick : ticks) {
      recorder->AddFrame(recording_test::SyntheticFrame(tick).AsFrame());
    }
    recorder->Finish();
  }
  EXPECT_EQ(Probe(settings.record).at("nb_read_frames"), "10");
  const std::string decoded = DecodeToRgb(settings.record);
  ASSERT_EQ(decoded.size(), size_t{320 * 200 * 3 * 10});
  int64_t shown = 0;
  for (int64_t tick = 1; tick <= 10; ++tick) {
    if (std::find(ticks.begin(), ticks.end(), tick) != ticks.end()) {
      shown = tick;
    }
    const Picture expected = recording_test::SyntheticFrame(shown).Expected(false);
    const int32_t worst = WorstDifference(decoded, tick - 1, expected);
    EXPECT_LE(worst, test.colour_tolerance) << "tick " << tick << " does not show tick " << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoSkippedTicksTest,
                         testing::Values(SkipCase{"Y4m", ".y4m", 3}, SkipCase{"Mkv", ".mkv", 0}),
                         [](const testing::TestParamInfo<SkipCase>& info) {
                           return info.param.name;
                         });

// Stands in for ffmpeg: the real one with the arguments it is given, but the
// encoder made lossless, so that the decoded chroma is what the conversion to
// 4:2:0 made of the pictures.
constexpr const char* LosslessFfmpeg =
    "#!/bin/sh\n"
    "for argument; do\n"
    "  shift\n"
    "  case \"$previous\" in -crf) argument=0 ;; esac\n"
    "  set -- \"$@\" \"$argument\"\n"
    "  case \"$argument\" in libvpx-vp9) set -- \"$@\" -lossless 1 ;; esac\n"
    "  previous=$argument\n"
    "done\n"
    "exec /usr/bin/ffmpeg \"$@\"\n";

// A colour's blue and red differences as 4:2:0 stores them (BT.601, studio range).
std::pair<double, double> Chroma(uint32_t colour) {
  const double red = Channel(colour, 0);
  const double green = Channel(colour, 1);
  const double blue = Channel(colour, 2);
  return {128 + (-0.168736 * red - 0.331264 * green + 0.5 * blue) * 224 / 255,
          128 + (0.5 * red - 0.418688 * green - 0.081312 * blue) * 224 / 255};
}

class VideoChromaTest : public testing::TestWithParam<std::string> {};

// At the default scale every two by two block of a 4:2:0 video is one pixel
// of the screen, so each chroma sample is that pixel's colour and none of its
// neighbours'.
TEST_P(VideoChromaTest, KeepsOneColourPerBlock) {
  if (!OnPath("ffmpeg") || !std::filesystem::exists("/usr/bin/ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  ScratchDirectory directory;
  ScratchDirectory programs;
  const std::string script = programs / "ffmpeg";
  std::ofstream(script) << LosslessFfmpeg;
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ProgramOptions lossless;
  lossless.path = programs.Path().string() + ":/usr/bin:/bin";
  const std::string video = directory / ("run" + GetParam());
  const std::string frames = "--frames=" + std::to_string(Frames);
  ASSERT_EQ(RunHeadless({frames, "--record=" + video}, lossless).exit_code, 0);
  ASSERT_EQ(RunHeadless({frames, "--record=" + (directory / "last.png")}).exit_code, 0);

  const ProgramResult decoded = RunProgram(
      {"ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  const Picture expected = recording_test::ReadIndexedPng(directory / "last.png");
  const size_t blocks = expected.colours.size();
  const size_t frame_bytes = blocks * 4 + 2 * blocks;  // the luma, then both chroma planes
  ASSERT_EQ(decoded.out.size(), frame_bytes * Frames);
  const auto* last = reinterpret_cast<const uint8_t*>(decoded.out.data()) +
                     (Frames - 1) * frame_bytes + blocks * 4;
  int64_t off = 0;
  double worst = 0;
  for (size_t block = 0; block < blocks; ++block) {
    const auto [blue, red] = Chroma(expected.colours[block]);
    const double difference =
        std::max(std::abs(last[block] - blue), std::abs(last[blocks + block] - red));
    worst = std::max(worst, difference);
    off += difference > 2 ? 1 : 0;
  }
  EXPECT_EQ(off, 0) << off << " of " << blocks << " chroma blocks are off by more than 2 levels, "
                    << "the worst by " << worst;
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoChromaTest, testing::Values(".mp4", ".webm"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(1);
                         });

}  // namespace
