// SPDX-License-Identifier: MIT
#include "platform/record/recording_progress.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/read_available.h"
#include "support/recording_support.h"

namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;

class SetClock final : public platform::Clock {
 public:
  explicit SetClock(const int64_t& now_ns) : now_ns_(now_ns) {}
  int64_t NowNs() override { return now_ns_; }
  void SleepUntilNs(int64_t) override {}

 private:
  const int64_t& now_ns_;
};

struct ProgressCase {
  std::string name;
  int64_t planned_ticks;
  std::string lines;  // all that is written
};

void PrintTo(const ProgressCase& test, std::ostream* out) {
  *out << test.name;
}

class RecordingProgressLineTest : public testing::TestWithParam<ProgressCase> {};

// The line waits for the first seconds, then tells frames, emulated time,
// speed and, when the run's length is known, the time left at the speed so
// far; it is rewritten no more than twice a second and cleared at the end.
TEST_P(RecordingProgressLineTest, ShowsFramesTimeSpeedAndTimeLeftThenClears) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int64_t now_ns = 0;
  const std::array<uint8_t, 64000> pixels{};
  const std::array<uint8_t, 768> colours{};
  {
    platform::RecordingProgress progress({60, 1}, GetParam().planned_ticks,
                                         std::make_unique<SetClock>(now_ns), ends[1]);
    for (int64_t tick = 1; tick <= 480; ++tick) {
      now_ns = tick * NsPerSecond / 240;  // four times real time
      progress.AddFrame({tick, pixels, colours});
    }
    now_ns += NsPerSecond / 10;
    progress.AddFrame({481, pixels, colours});
    now_ns += NsPerSecond;
    progress.AddFrame({1200, pixels, colours});
    progress.Finish();
  }
  close(ends[1]);
  const std::string written = ReadAvailable(ends[0]);
  close(ends[0]);
  EXPECT_EQ(written, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RecordingProgressLineTest,
    testing::Values(
        ProgressCase{"Unknown", 0,
                     "\rvgaflow: recording: 480 frames, 8.0 s, 4.0x real time\033[K"
                     "\rvgaflow: recording: 482 frames, 20.0 s, 6.5x real time\033[K"
                     "\r\033[K"},
        // Seconds left until the last tick, which ends the line's estimate.
        ProgressCase{"EndsAtTheLastTickSeen", 1200,
                     "\rvgaflow: recording: 480 frames, 8.0 s, 4.0x real time, 0:03 left\033[K"
                     "\rvgaflow: recording: 482 frames, 20.0 s, 6.5x real time\033[K"
                     "\r\033[K"},
        ProgressCase{"Hours", 2'000'480,
                     "\rvgaflow: recording: 480 frames, 8.0 s, 4.0x real time, 2:18:53 left\033[K"
                     "\rvgaflow: recording: 482 frames, 20.0 s, 6.5x real time, 1:26:05 left\033[K"
                     "\r\033[K"}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// Reads what the terminal shows until it holds wanted or the program has
// gone (EIO), waiting at most a minute.
void ReadTerminal(int terminal, std::string& seen, std::string_view wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (wanted.empty() || seen.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{terminal, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return;
    }
    std::array<char, 4096> buffer{};
    const ssize_t got = read(terminal, buffer.data(), buffer.size());
    if (got <= 0) {
      return;
    }
    seen.append(buffer.data(), static_cast<size_t>(got));
  }
}

// Runs until interrupted: the last-frame PNG writes nothing until the end, so
// a long run costs no disk.
std::vector<const char*> LongRecording(const std::string& binary, const std::string& record) {
  return {binary.c_str(),       "--backend=headless", "--start-time=12:00:00.00",
          "--cycles=100000000", record.c_str(),       nullptr};
}

// A long run as a user at a terminal sees it: the line shows while the run
// lasts and is gone when the exit screen comes; Ctrl+C still completes the file.
TEST(RecordingProgressTest, ShowsOnATerminalWhileARunLasts) {
  ScratchDirectory directory;
  const std::string binary = VGAFLOW_BINARY;
  const std::string record = "--record=" + (directory / "last.png");
  std::vector<const char*> argv = LongRecording(binary, record);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execv(argv[0], const_cast<char**>(argv.data()));
    _exit(127);
  }
  std::string seen;
  ReadTerminal(terminal, seen, "x real time");
  kill(child, SIGINT);
  ReadTerminal(terminal, seen, "");
  close(terminal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  const size_t last_line = seen.rfind("\rvgaflow: recording: ");
  ASSERT_NE(last_line, std::string::npos) << "no progress line on the terminal:\n" << seen;
  EXPECT_NE(seen.find(" frames, ", last_line), std::string::npos) << seen;
  EXPECT_NE(seen.find(" left\033[K", last_line), std::string::npos)
      << "a run of known length shows no time left:\n"
      << seen;
  EXPECT_NE(seen.find("\r\033[K", last_line + 1), std::string::npos)
      << "the progress line was not cleared:\n"
      << seen;
  EXPECT_EQ(directory.Files(), std::vector<std::string>{"last.png"});
}

// The same run with standard error on a file is silent.
TEST(RecordingProgressTest, SilentWhenStandardErrorIsNoTerminal) {
  ScratchDirectory directory;
  const std::string binary = VGAFLOW_BINARY;
  const std::string record = "--record=" + (directory / "last.png");
  std::vector<const char*> argv = LongRecording(binary, record);
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    freopen("/dev/null", "w", stdout);
    dup2(fileno(errors), STDERR_FILENO);
    execv(argv[0], const_cast<char**>(argv.data()));
    _exit(127);
  }
  // Past the quiet start, so that a line would have been written by now.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::rewind(errors);
  EXPECT_EQ(ReadAvailable(fileno(errors)), "")
      << "progress went to a standard error that is no terminal";
  std::fclose(errors);
}

}  // namespace
