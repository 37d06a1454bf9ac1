// SPDX-License-Identifier: MIT
#include "platform/record/video/ffmpeg_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_error.h"
#include "platform/posix/signals.h"
#include "platform/posix/write_all.h"

extern char** environ;

namespace platform {

namespace {

constexpr int FramesSocketBytes = 1 << 20;
constexpr size_t LongestMessage = 4096;
// Once the run is to end, how long a stopped ffmpeg is given to go on before
// it is killed: as long as a stalled terminal is given.
constexpr int64_t StoppedGraceNs = 300'000'000;
constexpr int64_t NsPerMs = 1'000'000;

// Whether the process is stopped (SIGSTOP, a debugger), from its state in /proc.
bool IsStopped(pid_t pid) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  std::array<char, 512> stat{};
  const ssize_t got = read(fd, stat.data(), stat.size() - 1);
  close(fd);
  // The state follows the name, which is in parentheses and may hold any byte.
  const std::string_view line(stat.data(), static_cast<size_t>(std::max<ssize_t>(got, 0)));
  const size_t name_end = line.rfind(')');
  if (name_end == std::string_view::npos || name_end + 2 >= line.size()) {
    return false;
  }
  const char state = line[name_end + 2];
  return state == 'T' || state == 't';
}

}  // namespace

std::string FfmpegOutputName(const StagedPath& output) {
  return "file:/dev/fd/" + std::to_string(output.Descriptor());
}

FfmpegProcess::FfmpegProcess(std::vector<std::string> arguments, const StagedPath& output) {
  const int output_fd = output.Descriptor();
  arguments.insert(arguments.begin(), "ffmpeg");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int sockets[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    throw OutputError(std::string("--record: cannot start ffmpeg: ") + std::strerror(errno));
  }
  frames_fd_ = sockets[0];
  setsockopt(frames_fd_, SOL_SOCKET, SO_SNDBUF, &FramesSocketBytes, sizeof FramesSocketBytes);
  // In memory, so that it is there whatever the file systems: what ffmpeg
  // says decides whether its file is complete.
  messages_fd_ = memfd_create("ffmpeg-messages", MFD_CLOEXEC);
  if (messages_fd_ < 0) {
    const int error = errno;
    close(sockets[0]);
    close(sockets[1]);
    throw OutputError(std::string("--record: cannot start ffmpeg: ") + std::strerror(error));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, messages_fd_, STDERR_FILENO);
  // A descriptor duplicated onto itself is inherited: it loses FD_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, output_fd, output_fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawnp(&child_, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(sockets[1]);
  // Our end only: a full socket is waited for in Await, which a quit signal wakes.
  fcntl(frames_fd_, F_SETFL, fcntl(frames_fd_, F_GETFL) | O_NONBLOCK);
  if (spawned != 0) {
    child_ = -1;
    close(frames_fd_);
    close(messages_fd_);
    if (spawned == ENOENT) {
      throw OutputError("--record=" + output.Target() +
                        ": needs ffmpeg, which is not on PATH; install it, or record to .y4m");
    }
    throw OutputError(std::string("--record: cannot start ffmpeg: ") + std::strerror(spawned));
  }
}

FfmpegProcess::~FfmpegProcess() {
  if (child_ > 0) {
    // Its file is removed anyway; SIGKILL also ends an ffmpeg that is stopped.
    kill(child_, SIGKILL);
    Wait();
  }
  close(messages_fd_);
}

bool FfmpegProcess::Await(int fd, short events) {
  while (true) {
    int limit_ms = -1;
    if (QuitSignalled()) {
      if (give_up_ns_ < 0 && IsStopped(child_)) {
        give_up_ns_ = MonotonicNowNs() + StoppedGraceNs;
      }
      // Until it is found stopped, it is looked at again now and then.
      const int64_t left_ns = give_up_ns_ < 0 ? StoppedGraceNs : give_up_ns_ - MonotonicNowNs();
      if (left_ns <= 0) {
        kill(child_, SIGKILL);
        killed_ = true;
        return false;
      }
      limit_ms = static_cast<int>((left_ns + NsPerMs - 1) / NsPerMs);
    }
    pollfd ready{fd, events, 0};
    if (poll(&ready, 1, limit_ms) > 0) {
      return true;
    }
  }
}

bool FfmpegProcess::Send(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(frames_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<size_t>(sent));
      continue;
    }
    const bool full = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (sent < 0 && errno != EINTR && (!full || !Await(frames_fd_, POLLOUT))) {
      return false;
    }
  }
  return true;
}

bool FfmpegProcess::Wait() {
  if (frames_fd_ >= 0) {
    close(frames_fd_);
    frames_fd_ = -1;
  }
  if (child_ > 0) {
    // Its end is waited for where a quit signal can wake the wait.
    const int end_fd = killed_ ? -1 : static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
    if (end_fd >= 0) {
      Await(end_fd, POLLIN);
      close(end_fd);
    }
    while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

bool FfmpegProcess::Spoke() const {
  return lseek(messages_fd_, 0, SEEK_END) != 0;
}

std::string FfmpegProcess::LastMessage() const {
  std::string message;
  const off_t end = lseek(messages_fd_, 0, SEEK_END);
  const off_t from = std::max<off_t>(0, end - static_cast<off_t>(LongestMessage));
  message.resize(static_cast<size_t>(std::max<off_t>(end - from, 0)));
  const ssize_t got = pread(messages_fd_, message.data(), message.size(), from);
  message.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  message.erase(0, message.find_last_of('\n') + 1);
  if (killed_) {
    message = "it was stopped and did not go on within " +
              std::to_string(StoppedGraceNs / NsPerMs) +
              " ms of the end of the run, so it was killed";
  } else if (message.empty()) {
    message = WIFEXITED(status_) ? "exit status " + std::to_string(WEXITSTATUS(status_))
                                 : "killed by signal " + std::to_string(WTERMSIG(status_));
  }
  return message;
}

}  // namespace platform
