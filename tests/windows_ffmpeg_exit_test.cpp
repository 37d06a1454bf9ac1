// SPDX-License-Identifier: MIT
// A crash while ffmpeg.exe writes the staged file: the fatal-exit hooks end
// ffmpeg.exe, which holds the file open so that Windows keeps it, and then
// remove the file, so nothing of the recording is left.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/signals.h"
#include "platform/record/files/staged_path.h"
#include "platform/record/video/ffmpeg_process.h"

namespace {

namespace fs = std::filesystem;

void CrashWhileFfmpegWrites(const fs::path& target) {
  platform::InstallFatalSignals();
  const platform::StagedPath staged(target.string());
  platform::FfmpegProcess ffmpeg({"-f", "matroska", platform::FfmpegOutputName(staged)}, staged);
  // More than the pipe holds: sent only once ffmpeg.exe reads, which it does
  // with the staged file open.
  const std::vector<uint8_t> frames(4 << 20, 7);
  if (!ffmpeg.Send(frames)) {
    std::exit(2);
  }
  *static_cast<volatile int*>(nullptr) = 1;
}

TEST(FfmpegFatalExit, EndsFfmpegAndRemovesTheStagedFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One name for the test and its death test's child, which runs the test
  // again up to the death.
  const fs::path folder = fs::temp_directory_path() / "vgaflow-ffmpeg-exit-test";
  fs::remove_all(folder);
  fs::create_directories(folder / "bin");
  fs::copy_file(VGAFLOW_FFMPEG_STAND_IN, folder / "bin" / "ffmpeg.exe");
  ASSERT_NE(SetEnvironmentVariableW(L"PATH", (folder / "bin").wstring().c_str()), 0);

  EXPECT_EXIT(CrashWhileFfmpegWrites(folder / "out.mkv"),
              testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");

  // The stand-in started and was handed the staged file.
  EXPECT_TRUE(fs::exists(folder / "bin" / "arguments.txt")) << "ffmpeg.exe was not started";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != "bin") {
      left.push_back(entry.path().filename().string());
    }
  }
  EXPECT_TRUE(left.empty()) << "left: " << left.front();
  fs::remove_all(folder);
}

}  // namespace
