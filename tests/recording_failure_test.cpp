// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.h"
#include "support/recording_support.h"
#include "support/small_file_system.h"

namespace {

namespace fs = std::filesystem;

using recording_test::OnPath;

enum class Ffmpeg { NotUsed, Real, Missing, DiesEarly };

struct FailureCase {
  std::string name;
  std::string record;   // the --record name, inside the test's directory
  std::string message;  // a part of the one line the user must see
  int exit_code;        // 2 for a name of no known form, 1 for a recording that failed
  Ffmpeg ffmpeg = Ffmpeg::NotUsed;
  int64_t file_size_limit_bytes = 0;  // writes fail past it, as on a full disk
  bool no_threads = false;            // too little address space for a thread's stack
};

void PrintTo(const FailureCase& test, std::ostream* out) {
  *out << test.name;
}

// Stands in for an ffmpeg that takes a few frames and then fails.
constexpr const char* DyingFfmpeg =
    "#!/bin/sh\n"
    "head -c 100000 >/dev/null\n"
    "echo 'the encoder gave up' >&2\n"
    "exit 1\n";

class RecordingFailureTest : public testing::TestWithParam<FailureCase> {};

// Whatever goes wrong, the user sees one line, the run ends with a non-zero
// status, and no file is left under the name asked for, nor beside it; a file
// already there from before keeps what it had.
TEST_P(RecordingFailureTest, SaysSoInOneLineAndLeavesNoFile) {
  const FailureCase& test = GetParam();
  if (test.ffmpeg == Ffmpeg::Real && !OnPath("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  ScratchDirectory directory;
  ScratchDirectory programs;
  ProgramOptions command;
  command.file_size_limit_bytes = test.file_size_limit_bytes;
  if (test.no_threads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit leaves";
#endif
    command.stack_limit_bytes = int64_t{1} << 30;
    command.address_space_limit_bytes = int64_t{768} << 20;
  }
  if (test.ffmpeg == Ffmpeg::Missing) {
    command.path = programs.Path().string();
  }
  if (test.ffmpeg == Ffmpeg::DiesEarly) {
    const std::string script = programs / "ffmpeg";
    std::ofstream(script) << DyingFfmpeg;
    chmod(script.c_str(), 0755);
    command.path = programs.Path().string() + ":/usr/bin:/bin";
  }
  const std::string target = directory / test.record;
  const bool target_dir_exists = test.record.find('/') == std::string::npos;
  if (target_dir_exists) {
    std::ofstream(target) << "earlier";
  }

  const ProgramResult outcome =
      recording_test::RunHeadless({"--cycles=1", "--record=" + target}, command);

  EXPECT_EQ(outcome.exit_code, test.exit_code);
  const std::string& error = outcome.err;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(error.rfind("vgaflow: ", 0), 0u) << error;
  EXPECT_NE(error.find(test.message), std::string::npos) << error;
  if (target_dir_exists) {
    EXPECT_EQ(directory.Files(), std::vector<std::string>{test.record});
    std::ifstream earlier(target);
    std::string content;
    std::getline(earlier, content);
    EXPECT_EQ(content, "earlier") << "the file from before was overwritten";
  } else {
    EXPECT_TRUE(directory.Files().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingFailureTest,
    testing::Values(
        FailureCase{"UnknownExtension", "out.avi", ".png, .gif, .webp, .y4m, .mp4, .webm or .mkv",
                    2},
        FailureCase{"FrameNumberOutsidePng", "out%03d.gif", "frame number", 2},
        FailureCase{"MissingDirectory", "missing/out.gif", "No such file or directory", 1},
        FailureCase{"FfmpegNotOnPath", "out.mp4", "ffmpeg", 1, Ffmpeg::Missing},
        FailureCase{"FfmpegDies", "out.webm", "the encoder gave up", 1, Ffmpeg::DiesEarly},
        FailureCase{"GifOnFullDisk", "out.gif", "File too large", 1, Ffmpeg::NotUsed, 200'000},
        FailureCase{"GifWithoutThreads", "out.gif", "--record: GIF: cannot start a worker thread",
                    1, Ffmpeg::NotUsed, 0, true},
        FailureCase{"WebpWithoutThreads", "out.webp",
                    "--record: WebP: cannot start a worker thread", 1, Ffmpeg::NotUsed, 0, true},
        FailureCase{"WebpOnFullDisk", "out.webp", "File too large", 1, Ffmpeg::NotUsed, 200'000},
        FailureCase{"Y4mOnFullDisk", "out.y4m", "File too large", 1, Ffmpeg::NotUsed, 200'000},
        FailureCase{"PngOnFullDisk", "out.png", "File too large", 1, Ffmpeg::NotUsed, 1'000},
        FailureCase{"MkvOnFullDisk", "out.mkv", "File too large", 1, Ffmpeg::Real, 200'000}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

class FfmpegDiskFullAtTheEndTest : public testing::TestWithParam<std::string> {};

// The disk fills as ffmpeg writes the end of its file, where ffmpeg still
// exits with 0: the file system is a page smaller than the same recording
// made before. The run must still fail in one line and keep nothing.
TEST_P(FfmpegDiskFullAtTheEndTest, FailsInOneLineAndLeavesNothing) {
  if (!OnPath("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const std::string extension = GetParam();
  ScratchDirectory directory;
  const std::vector<std::string> run = {"--start-time=12:00:04.00", "--frames=200"};
  std::vector<std::string> whole_run = run;
  whole_run.push_back("--record=" + (directory / ("whole" + extension)));
  const ProgramResult whole = recording_test::RunHeadless(whole_run);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const auto page_bytes = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
  const auto whole_bytes = static_cast<int64_t>(fs::file_size(directory / ("whole" + extension)));
  const int64_t pages = (whole_bytes + page_bytes - 1) / page_bytes;
  const SmallFileSystem small(directory / "small", (pages - 1) * page_bytes);
  if (!small.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }

  std::vector<std::string> full_run = run;
  full_run.push_back("--record=" + (directory / ("small/full" + extension)));
  const ProgramResult full = recording_test::RunHeadless(full_run);
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_TRUE(fs::is_empty(directory / "small")) << "a file was left on the full disk";
}

INSTANTIATE_TEST_SUITE_P(Formats, FfmpegDiskFullAtTheEndTest,
                         testing::Values(".mp4", ".webm", ".mkv"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(1);
                         });

// What stands in the way of a name: a folder that is not there, or something
// other than a regular file at the name itself.
struct Obstacle {
  std::string name;
  // Puts it in place for the file at path; false where this system cannot.
  bool (*place)(const std::string& path);
  std::string reason;  // what the line must say
};

void PrintTo(const Obstacle& obstacle, std::ostream* out) {
  *out << obstacle.name;
}

const std::vector<Obstacle>& Obstacles() {
  static const std::vector<Obstacle> obstacles = {
      {"MissingFolder", [](const std::string&) { return true; }, "No such file or directory"},
      {"Folder", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
       "Is a directory"},
      // Opening a FIFO to write waits for a reader, which never comes.
      {"Fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
       "something other than a file"},
      {"Socket",
       [](const std::string& path) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound;
       },
       "something other than a file"},
      // A device like /dev/null; making one needs root.
      {"Device",
       [](const std::string& path) {
         return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       "something other than a file"},
      {"Link",
       [](const std::string& path) {
         std::ofstream(path + ".target") << "earlier";
         return symlink((path + ".target").c_str(), path.c_str()) == 0;
       },
       "symbolic link"},
  };
  return obstacles;
}

class UnwritableNameTest : public testing::TestWithParam<std::tuple<std::string, Obstacle>> {};

// A name that cannot be written is told before the display starts, in one
// line and with the same status for every format: the run asked for would
// never end by itself, and no credit screen is shown. What was in the way is
// left as it was, and nothing waits on it.
TEST_P(UnwritableNameTest, IsToldBeforeTheDisplayStarts) {
  const auto& [extension, obstacle] = GetParam();
  ScratchDirectory directory;
  const std::string folder = obstacle.name == "MissingFolder" ? "missing/" : "";
  const std::string record = directory / (folder + "out" + extension);
  const std::string first =
      extension.find('%') == std::string::npos ? record : directory / (folder + "out00001.png");
  if (!obstacle.place(first)) {
    GTEST_SKIP() << "cannot make a " << obstacle.name << ": " << std::strerror(errno);
  }
  const std::vector<std::string> before = directory.Files();
  ProgramOptions command;
  command.timeout_s = 20;
  const ProgramResult outcome =
      recording_test::RunHeadless({"--cycles=100000000", "--record=" + record}, command);
  EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
  EXPECT_EQ(outcome.out, "") << "the display ran";
  const std::string& error = outcome.err;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_NE(error.find(obstacle.reason), std::string::npos) << error;
  EXPECT_EQ(directory.Files(), before);
  if (obstacle.name == "Link") {
    EXPECT_TRUE(fs::is_symlink(first)) << "the link was replaced";
    EXPECT_EQ(ReadFile(first + ".target"), "earlier") << "the link was followed";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, UnwritableNameTest,
                         testing::Combine(testing::Values(".png", "%05d.png", ".gif", ".webp",
                                                          ".y4m", ".mp4", ".webm", ".mkv"),
                                          testing::ValuesIn(Obstacles())),
                         [](const testing::TestParamInfo<UnwritableNameTest::ParamType>& info) {
                           const std::string& extension = std::get<0>(info.param);
                           std::string name = extension.substr(extension.rfind('.') + 1);
                           if (extension.find('%') != std::string::npos) {
                             name = "Numbered" + name;
                           }
                           return name + std::get<1>(info.param).name;
                         });

struct QuitCase {
  std::string name;
  int signal_number;
};

void PrintTo(const QuitCase& quit, std::ostream* out) {
  *out << quit.name;
}

class StoppedFfmpegTest : public testing::TestWithParam<QuitCase> {};

// An ffmpeg that was stopped (SIGSTOP) takes no more frames: the first quit
// signal still ends the run within the deadline a stalled terminal gets,
// with one line, ffmpeg killed, and nothing left of the recording.
TEST_P(StoppedFfmpegTest, TheFirstQuitSignalEndsTheRunAndTheChild) {
  const QuitCase& quit = GetParam();
  if (!OnPath("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  constexpr auto Deadline = std::chrono::seconds(2);
  const ScratchDirectory directory;
  ChildProcess child({"--backend=headless", "--start-time=12:00:00.00", "--frames=100000",
                      "--verbose", "--record=" + (directory / "out.mkv")});
  ASSERT_TRUE(child.WaitForErr(" figure 1")) << "the run ended before its first figure";
  const std::string children = ReadFile("/proc/" + std::to_string(child.Pid()) + "/task/" +
                                        std::to_string(child.Pid()) + "/children");
  ASSERT_FALSE(children.empty()) << "ffmpeg is not running";
  const pid_t ffmpeg = std::stoi(children);
  ASSERT_EQ(kill(ffmpeg, SIGSTOP), 0);
  const auto signalled = std::chrono::steady_clock::now();
  child.Signal(quit.signal_number);
  const ProgramResult run = child.Finish(Deadline);
  const auto took = std::chrono::steady_clock::now() - signalled;

  EXPECT_LE(took, Deadline) << "the run waited for the stopped ffmpeg";
  EXPECT_EQ(run.exit_code, 1) << run.err;
  std::vector<std::string> told;
  for (const std::string& line : Lines(run.err)) {
    if (line.starts_with("vgaflow:")) {
      told.push_back(line);
    }
  }
  ASSERT_EQ(told.size(), 1U) << run.err;
  EXPECT_NE(told[0].find("ffmpeg stopped"), std::string::npos) << told[0];
  EXPECT_NE(kill(ffmpeg, 0), 0) << "ffmpeg was left behind";
  EXPECT_TRUE(directory.Files().empty()) << "the recording left a file";
}

INSTANTIATE_TEST_SUITE_P(Quits, StoppedFfmpegTest,
                         testing::Values(QuitCase{"Term", SIGTERM}, QuitCase{"Int", SIGINT},
                                         QuitCase{"Hup", SIGHUP}),
                         [](const testing::TestParamInfo<QuitCase>& info) {
                           return info.param.name;
                         });

}  // namespace
