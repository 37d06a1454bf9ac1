// SPDX-License-Identifier: MIT
// Faults met end to end through the real binary: recordings that cannot be
// written, and SIGTERM or SIGINT at different moments of a recorded run. Each
// ends with one clear line or the exit screen, never with a partial file under
// a final name.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/png_decode.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/small_file_system.h"

namespace {

namespace fs = std::filesystem;
constexpr int RunError = 1;
constexpr int FirstSignalExit = 128;
constexpr std::string_view ExitScreenRule =
    "***********************************************************************";

// Whether libpng reads the whole file as a recorded frame.
bool DecodesAsFrame(const fs::path& path) {
  const auto png = DecodeIndexedPng(path.string());
  return png && png->width == 320 && (png->height == 200 || png->height == 240);
}

// No partial output under any name: every .png decodes, no temporary is left.
void ExpectOnlyCompleteFrames(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part")) << "temporary left behind: " << name;
    if (name.ends_with(".png") && entry.is_regular_file()) {
      EXPECT_TRUE(DecodesAsFrame(entry.path())) << "incomplete frame: " << name;
    }
  }
}

struct WriteFault {
  std::string name;
  // Sets up the fault in dir and returns the --record name.
  std::string (*prepare)(const fs::path& dir);
  std::vector<std::string> run;  // how long the run is
  std::string reason;            // what the line must say
  int frames_before = 0;         // complete frames expected before the fault
  int64_t disk_pages = 0;        // when not 0: records to a disk of this size
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
  *out << fault.name;
}

std::vector<WriteFault> WriteFaults() {
  const std::vector<std::string> one_cycle = {"--cycles=1"};
  const std::vector<std::string> ten_frames = {"--frames=10"};
  return {
      {"MissingFolder", [](const fs::path& dir) { return (dir / "missing/f%05d.png").string(); },
       ten_frames, "No such file or directory"},
      {"FolderIsAFile",
       [](const fs::path& dir) {
         std::FILE* file = std::fopen((dir / "file").c_str(), "w");
         std::fclose(file);
         return (dir / "file/f%05d.png").string();
       },
       ten_frames, "Not a directory"},
      // sysfs takes no new files, even from root, so this holds for any user.
      {"ReadOnlyFolder", [](const fs::path&) { return std::string("/sys/vgaflow-f%05d.png"); },
       ten_frames, "Permission denied"},
      // The first frames are nearly black and take a page each.
      {"FullDevice", [](const fs::path& dir) { return (dir / "f%05d.png").string(); }, ten_frames,
       "No space left on device", 2, 2},
      {"RenameOntoFolder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "f00005.png");
         return (dir / "f%05d.png").string();
       },
       ten_frames, "Is a directory", 4},
      {"LastFrameOnFullDevice",
       [](const fs::path& dir) {
         std::ofstream(dir / "filler") << std::string(static_cast<size_t>(getpagesize()), 'x');
         return (dir / "last.png").string();
       },
       one_cycle, "No space left on device", 0, 1},
      {"LastFrameRenameOntoFolder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "last.png");
         return (dir / "last.png").string();
       },
       one_cycle, "Is a directory"},
  };
}

class RecordingFault : public testing::TestWithParam<WriteFault> {};

TEST_P(RecordingFault, EndsWithOneLineAndNoPartialFile) {
  const WriteFault& fault = GetParam();
  const ScratchDirectory scratch;
  fs::path dir = scratch.Path();
  std::optional<SmallFileSystem> disk;
  if (fault.disk_pages > 0) {
    dir /= "disk";
    disk.emplace(dir, fault.disk_pages * getpagesize());
    if (!disk->Mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
  }
  const std::string record = fault.prepare(dir);
  std::vector<std::string> arguments = {"--backend=headless", "--record=" + record};
  arguments.insert(arguments.end(), fault.run.begin(), fault.run.end());
  const auto result = RunVgaflow(arguments);

  ASSERT_LT(result.exit_code, FirstSignalExit) << "the program died from a signal";
  EXPECT_EQ(result.exit_code, RunError);
  const auto lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("vgaflow: --record")) << lines[0];
  EXPECT_NE(lines[0].find(fault.reason), std::string::npos) << lines[0];
  ExpectOnlyCompleteFrames(dir);
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    frames += entry.path().filename().string().starts_with("f0") && entry.is_regular_file();
  }
  EXPECT_EQ(frames, fault.frames_before);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, RecordingFault, testing::ValuesIn(WriteFaults()),
                         [](const testing::TestParamInfo<WriteFault>& info) {
                           return info.param.name;
                         });

struct Interruption {
  std::string name;
  int signal_number;
  std::string after;  // the log text that is waited for; empty: at once
  std::string record;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << interruption.name;
}

std::vector<Interruption> Interruptions() {
  std::vector<Interruption> table;
  const std::vector<std::pair<std::string, std::string>> moments = {
      {"AtStart", ""},    {"InFirstFigure", "figure 1"}, {"InSecondFigure", "figure 2"},
      {"InFade", "fade"}, {"InSecondCycle", "cycle 2"},
  };
  const std::vector<std::pair<std::string, int>> signals = {{"Term", SIGTERM}, {"Int", SIGINT}};
  for (const auto& [signal_name, signal_number] : signals) {
    for (const auto& [moment, after] : moments) {
      table.push_back({signal_name + moment + "Numbered", signal_number, after, "f%05d.png"});
    }
    table.push_back(
        {signal_name + "InSecondFigureLastFrame", signal_number, "figure 2", "last.png"});
  }
  return table;
}

// Whether the process catches the signal: its handler is in place.
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

class Interrupted : public testing::TestWithParam<Interruption> {};

// The run would go on for ever: only the signal ends it, through the exit
// screen, with every frame recorded so far complete.
TEST_P(Interrupted, EndsThroughTheExitScreenWithCompleteFiles) {
  const Interruption& interruption = GetParam();
  const ScratchDirectory scratch;
  ChildProcess child({"--backend=headless", "--cycles=100000000", "--verbose",
                      "--record=" + (scratch.Path() / interruption.record).string()});
  if (interruption.after.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Catches(child.Pid(), interruption.signal_number)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no handler was installed";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    ASSERT_TRUE(child.WaitForErr(" " + interruption.after))
        << "the run ended before " << interruption.after;
  }
  child.Signal(interruption.signal_number);
  const auto result = child.Finish(std::chrono::seconds(20));

  ASSERT_EQ(result.exit_code, 0) << "the signal did not end the run: " << result.err;
  EXPECT_NE(result.out.find(ExitScreenRule), std::string::npos) << "no exit screen";
  for (const std::string& line : Lines(result.err)) {
    EXPECT_FALSE(line.starts_with("vgaflow:")) << line;
  }
  ExpectOnlyCompleteFrames(scratch.Path());
  if (interruption.record == "last.png") {
    EXPECT_TRUE(fs::exists(scratch.Path() / "last.png")) << "the last frame was not written";
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Interrupted, testing::ValuesIn(Interruptions()),
                         [](const testing::TestParamInfo<Interruption>& info) {
                           return info.param.name;
                         });

// The encoder killed while it takes frames: one line, and no video left.
TEST(EncoderFault, FfmpegKilledMidRunIsOneLineAndNoFile) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const ScratchDirectory dir;
  const std::string target = dir / "out.mp4";
  ChildProcess child({"--backend=headless", "--cycles=5", "--verbose", "--record=" + target});
  ASSERT_TRUE(child.WaitForErr("figure 2"));
  const std::string task =
      "/proc/" + std::to_string(child.Pid()) + "/task/" + std::to_string(child.Pid()) + "/children";
  std::FILE* children = std::fopen(task.c_str(), "r");
  ASSERT_NE(children, nullptr);
  int encoder = 0;
  const int found = std::fscanf(children, "%d", &encoder);
  std::fclose(children);
  ASSERT_EQ(found, 1) << "no ffmpeg under vgaflow";
  kill(encoder, SIGKILL);

  const ProgramResult result = child.Finish();
  EXPECT_NE(result.exit_code, 0);
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "vgaflow: --record=" + target + ": ffmpeg stopped: killed by signal 9");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "a video was left in " << dir.Path();
}

}  // namespace
