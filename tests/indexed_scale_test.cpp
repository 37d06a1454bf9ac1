// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/recording_support.h"

namespace {

// Both runs last this many frames. The count is even because the GIF check expects exactly half as
// many pictures: 20 frames give 10.
constexpr int64_t Frames = 20;

struct ScaleCase {
  // Also becomes the suffix of the test's name, so it has to be unique among the cases and made of
  // letters and digits.
  std::string name;
  std::string file;  // the --record name, its extension in any case
  bool gif;
  int32_t scale;
  bool four_three;
};

void PrintTo(const ScaleCase& test, std::ostream* out) {
  *out << test.name;
}

// Frame number (from 1) of the same run recorded frame by frame at scale 1.
Picture ReferenceFrame(const ScratchDirectory& directory, int64_t number) {
  char name[32];
  // The padding has to match the f%05d.png pattern the reference run records to, so frame 7 is
  // read from f00007.png.
  std::snprintf(name, sizeof name, "f%05lld.png", static_cast<long long>(number));
  return recording_test::ReadIndexedPng(directory / name);
}

class ScaledIndexedRecordingTest : public testing::TestWithParam<ScaleCase> {};

// --scale enlarges PNG and GIF by whole pixels, on top of the rows that 4:3
// repeats: every recorded pixel is the reference run's, scale times across and
// down. The extension is matched whatever its case.
TEST_P(ScaledIndexedRecordingTest, EnlargesEveryPixelExactly) {
  const ScaleCase& test = GetParam();
  ScratchDirectory directory;
  // The pattern in the name gives the reference run one PNG per frame, so that any frame of the
  // scaled run can be looked up by its number.
  std::vector<std::string> reference_run = {"--frames=" + std::to_string(Frames),
                                            "--record=" + (directory / "f%05d.png")};
  std::vector<std::string> scaled_run = {"--frames=" + std::to_string(Frames),
                                         "--record=" + (directory / test.file),
                                         "--scale=" + std::to_string(test.scale)};
  // Both runs get the aspect, so the repeated rows are already in the reference and the scale is
  // the only difference left to compare.
  if (test.four_three) {
    reference_run.push_back("--aspect=4:3");
    scaled_run.push_back("--aspect=4:3");
  }
  for (const auto& arguments : {reference_run, scaled_run}) {
    const ProgramResult outcome = recording_test::RunHeadless(arguments);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  }
  // The unscaled picture is 320x200, or 320x240 at 4:3, so the 4:3 GIF at scale 3 has to be
  // 960x720.
  const int32_t width = 320 * test.scale;
  const int32_t height = (test.four_three ? 240 : 200) * test.scale;
  std::vector<Picture> recorded;
  std::vector<int64_t> reference_numbers;
  // A PNG name without a number leaves a single picture, the last frame of the run, which is
  // compared with reference frame 20.
  if (!test.gif) {
    recorded.push_back(recording_test::ReadIndexedPng(directory / test.file));
    reference_numbers.push_back(Frames);
  } else {
    const recording_test::GifAnimation gif = recording_test::ReadGif(directory / test.file);
    EXPECT_EQ(gif.width, width);
    EXPECT_EQ(gif.height, height);
    recorded = gif.frames;
    // The GIF keeps every second frame, starting with the first: picture 0 is frame 1, picture 1
    // is frame 3 and picture 9 is frame 19.
    ASSERT_EQ(recorded.size(), size_t{Frames / 2});
    for (size_t i = 0; i < recorded.size(); ++i) {
      reference_numbers.push_back(static_cast<int64_t>(2 * i + 1));
    }
  }
  for (size_t i = 0; i < recorded.size(); ++i) {
    ASSERT_EQ(recorded[i].width, width);
    ASSERT_EQ(recorded[i].height, height);
    const Picture expected = Enlarged(ReferenceFrame(directory, reference_numbers[i]), test.scale);
    // Comparing inside ASSERT_TRUE keeps the pixel lists out of the failure message, which names
    // the two frames instead.
    ASSERT_TRUE(recorded[i].colours == expected.colours)
        << "frame " << i << " is not frame " << reference_numbers[i] << " enlarged";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ScaledIndexedRecordingTest,
    testing::Values(ScaleCase{"LastFramePng", "last.PNG", false, 2, false},
                    ScaleCase{"LastFramePngFourThree", "last.Png", false, 2, true},
                    ScaleCase{"Gif", "run.GIF", true, 2, false},
                    ScaleCase{"GifFourThree", "run.gif", true, 3, true}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

}  // namespace
