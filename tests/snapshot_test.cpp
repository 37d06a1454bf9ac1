// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/platform_error.h"
#include "platform/record/png_recorder.h"
#include "support/png_decode.h"
#include "support/scratch_directory.h"

namespace platform {
namespace {

// Print Screen's files: the first free number each time, never one that is
// taken, and the frame exactly, its colours in eight bits.
TEST(Snapshot, TakesTheFirstFreeNumberAndHoldsTheExactFrame) {
  const ScratchDirectory folder;
  // Number 2 is taken before the first snapshot, so the three calls below must give 1, 3 and 4:
  // the gap before it is used, then it is stepped over.
  std::ofstream(folder / "vgaflow-0002.png") << "taken";
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};
  for (size_t i = 0; i < pixels.size(); ++i) {
    // 7 shares no factor with 256, so any 256 pixels in a row hold each index once; pixel 37 gets
    // 259 % 256 = 3. Each row of 320 starts 192 further on than the one above, modulo 256, so a
    // row out of step shows.
    pixels[i] = static_cast<uint8_t>(i * 7 % 256);
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    // Levels stay within 0 to 63; entry 21 gets 63, 0, 1. The palette check below widens them with
    // EightBitLevel before comparing.
    colours[i] = static_cast<uint8_t>(i % 64);
  }
  const Frame frame{5, pixels, colours};

  constexpr int Snapshots = 3;
  std::vector<std::string> names;
  names.reserve(Snapshots);
  for (int i = 0; i < Snapshots; ++i) {
    names.push_back(std::filesystem::path(WriteSnapshot(folder.Path(), frame)).filename().string());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"vgaflow-0001.png", "vgaflow-0003.png", "vgaflow-0004.png"}));
  EXPECT_EQ(ReadFile(folder / "vgaflow-0002.png"), "taken") << "a taken name was written";
  const auto png = DecodeIndexedPng(folder / "vgaflow-0003.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 200);
  // Giving both ends of both ranges makes a wrong number of decoded indices fail too, instead of
  // reading past the end.
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), png->indices.begin(), png->indices.end()));
  // This must stop the test on failure, since the loop indexes 256 entries.
  ASSERT_EQ(png->palette.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(png->palette[i], (std::array<uint8_t, 3>{EightBitLevel(colours[i * 3]),
                                                       EightBitLevel(colours[i * 3 + 1]),
                                                       EightBitLevel(colours[i * 3 + 2])}))
        << "entry " << i;
  }
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"vgaflow-0001.png", "vgaflow-0002.png",
                                                      "vgaflow-0003.png", "vgaflow-0004.png"}))
      << "a temporary file was left";
}

TEST(Snapshot, AFolderThatCannotBeWrittenIsOneLine) {
  const ScratchDirectory scratch;
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};
  // The path is named but the folder is never created, so the write fails whatever permissions the
  // user has.
  const std::string missing = scratch / "missing";
  try {
    WriteSnapshot(missing, Frame{1, pixels, colours});
    FAIL() << "no error";
  } catch (const PlatformError& error) {
    // Position 0 means the message begins with this text, full path included; what follows the
    // colon is left open.
    EXPECT_EQ(std::string(error.what())
                  .find("cannot write " +
                        (std::filesystem::path(missing) / "vgaflow-0001.png").string() + ": "),
              0u)
        << error.what();
  }
  EXPECT_TRUE(scratch.Files().empty());
}

struct PlantedLink {
  std::string name;
  std::string link;     // where the link is, in the folder
  std::string target;   // what it points to, in the folder
  std::string written;  // the name the snapshot must take
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const PlantedLink& planted, std::ostream* out) {
  *out << planted.name;
}

class SnapshotLinkTest : public testing::TestWithParam<PlantedLink> {};

// A link planted where a snapshot is staged or named is never followed: the
// file behind it keeps its bytes, nothing is made through a dangling one, and
// the link stays as it was.
TEST_P(SnapshotLinkTest, IsNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine makes no symbolic links";
#endif
  const PlantedLink& planted = GetParam();
  const ScratchDirectory folder;
  std::ofstream(folder / "victim") << "PRECIOUS";
  // Creating a link does not need its target to exist, which is what lets the dangling cases be
  // set up the same way.
  std::filesystem::create_symlink(folder / planted.target, folder / planted.link);
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};

  const std::string written = WriteSnapshot(folder.Path(), Frame{1, pixels, colours});
  EXPECT_EQ(std::filesystem::path(written).filename(), planted.written);
  EXPECT_EQ(ReadFile(folder / "victim"), "PRECIOUS") << "the file behind the link was written";
  EXPECT_FALSE(std::filesystem::exists(folder / "made-through-link"));
  // is_symlink looks at the link itself, so a dangling one still counts, while a regular file
  // renamed over it would fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / planted.link));
  EXPECT_TRUE(DecodeIndexedPng(written));
  for (const std::string& name : folder.Files()) {
    EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
  }
}

// A link at the staged name leaves number 1 free, so the snapshot still takes it. A link at the
// final name makes number 1 taken even when it dangles, so number 2 is expected; a test for
// existence that followed the link would wrongly find number 1 free.
INSTANTIATE_TEST_SUITE_P(
    Links, SnapshotLinkTest,
    testing::Values(
        PlantedLink{"AtStagedName", "vgaflow-0001.png.part", "victim", "vgaflow-0001.png"},
        PlantedLink{"DanglingAtStagedName", "vgaflow-0001.png.part", "made-through-link",
                    "vgaflow-0001.png"},
        PlantedLink{"AtName", "vgaflow-0001.png", "victim", "vgaflow-0002.png"},
        PlantedLink{"DanglingAtName", "vgaflow-0001.png", "made-through-link", "vgaflow-0002.png"}),
    [](const testing::TestParamInfo<PlantedLink>& info) { return info.param.name; });

}  // namespace
}  // namespace platform
