#include "platform/recording_progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>

#include "recording_support.h"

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

std::string ReadAvailable(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<size_t>(got));
  }
}

// The line waits for the first seconds, then tells frames, emulated time and
// speed, is rewritten no more than twice a second, and is cleared at the end.
TEST(RecordingProgressTest, ShowsFramesTimeAndSpeedThenClears) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int64_t now_ns = 0;
  const std::array<uint8_t, 64000> pixels{};
  const std::array<uint8_t, 768> colours{};
  {
    platform::RecordingProgress progress({60, 1}, std::make_unique<SetClock>(now_ns), ends[1]);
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
  EXPECT_EQ(written,
            "\rvgaflow: recording: 480 frames, 8.0 s, 4.0x real time\033[K"
            "\rvgaflow: recording: 482 frames, 20.0 s, 6.5x real time\033[K"
            "\r\033[K");
}

// A run that takes a few seconds, as a user at a terminal sees it: the line
// shows while the run lasts and is gone when the exit screen comes.
TEST(RecordingProgressTest, ShowsOnATerminalOnly) {
  recording_test::ScratchDirectory directory;
  const std::string binary = VGAFLOW_BINARY;
  const std::string record = "--record=" + (directory / "long.gif");
  constexpr const char* Cycles = "--cycles=8";

  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(binary.c_str(), binary.c_str(), "--backend=headless", "--start-time=12:00:00.00", Cycles,
          record.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string seen = ReadAvailable(terminal);  // ends with EIO once the child has gone
  close(terminal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  const size_t last_line = seen.rfind("\rvgaflow: recording: ");
  ASSERT_NE(last_line, std::string::npos) << "no progress line on the terminal:\n" << seen;
  EXPECT_NE(seen.find("x real time", last_line), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\033[K", last_line + 1), std::string::npos)
      << "the progress line was not cleared:\n"
      << seen;

  const recording_test::Outcome piped = recording_test::RunVgaflow({Cycles, record});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.standard_error, "") << "progress went to a standard error that is no terminal";
}

}  // namespace
