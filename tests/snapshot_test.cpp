// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
  std::ofstream(folder / "vgaflow-0002.png") << "taken";
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(i * 7 % 256);
  }
  for (size_t i = 0; i < colours.size(); ++i) {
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
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), png->indices.begin(), png->indices.end()));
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
  const std::string missing = scratch / "missing";
  try {
    WriteSnapshot(missing, Frame{1, pixels, colours});
    FAIL() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(std::string(error.what()).find("cannot write " + missing + "/vgaflow-0001.png: "), 0u)
        << error.what();
  }
  EXPECT_TRUE(scratch.Files().empty());
}

}  // namespace
}  // namespace platform
