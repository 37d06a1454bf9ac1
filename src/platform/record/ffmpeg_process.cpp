// SPDX-License-Identifier: MIT
#include "platform/record/ffmpeg_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform_error.h"
#include "platform/posix/write_all.h"

// Runs ffmpeg as a child that reads its input from a socket and leaves its messages in a file in
// memory. The constructor starts it or throws OutputError, and Send passes bytes on. Wait closes
// the socket, which ffmpeg sees as the end of its input, and collects the exit status. Spoke and
// LastMessage can still read the messages afterwards, until the destructor closes them.
extern char** environ;

namespace platform {

namespace {

constexpr int FramesSocketBytes = 1 << 20;
constexpr size_t LongestMessage = 4096;

}  // namespace

FfmpegProcess::FfmpegProcess(std::vector<std::string> arguments, std::string_view target,
                             int output_fd) {
  arguments.insert(arguments.begin(), "ffmpeg");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    // These pointers lead into the strings of arguments, which must stay unchanged until the
    // spawn.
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
  // Group 0 gives ffmpeg a process group of its own, so Ctrl+C in the terminal does not reach it
  // along with this program.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // child.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawnp(&child_, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Only ffmpeg may hold this end: with a copy open here, sending to an ffmpeg that has ended
  // would not fail.
  close(sockets[1]);
  if (spawned != 0) {
    child_ = -1;
    // A constructor that throws runs no destructor, so both descriptors are closed here.
    close(frames_fd_);
    close(messages_fd_);
    if (spawned == ENOENT) {
      throw OutputError("--record=" + std::string(target) +
                        ": needs ffmpeg, which is not on PATH; install it, or record to .y4m");
    }
    throw OutputError(std::string("--record: cannot start ffmpeg: ") + std::strerror(spawned));
  }
}

FfmpegProcess::~FfmpegProcess() {
  if (child_ > 0) {
    kill(child_, SIGTERM);
    Wait();
  }
  close(messages_fd_);
}

bool FfmpegProcess::Send(std::span<const uint8_t> bytes) {
  return SendAll(frames_fd_, bytes);
}

// May be called again: the descriptor and child_ are then -1, and the saved status is returned.
int FfmpegProcess::Wait() {
  if (frames_fd_ >= 0) {
    close(frames_fd_);
    frames_fd_ = -1;
  }
  if (child_ > 0) {
    while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  return status_;
}

bool FfmpegProcess::Spoke() const {
  return lseek(messages_fd_, 0, SEEK_END) != 0;
}

std::string FfmpegProcess::LastMessage(int status) const {
  std::string message;
  const off_t end = lseek(messages_fd_, 0, SEEK_END);
  const off_t from = std::max<off_t>(0, end - static_cast<off_t>(LongestMessage));
  message.resize(static_cast<size_t>(std::max<off_t>(end - from, 0)));
  // ffmpeg's standard error shares this descriptor's file offset; pread leaves it at the end,
  // where the next message belongs.
  const ssize_t got = pread(messages_fd_, message.data(), message.size(), from);
  message.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  // Keeps the last line only. Without a newline, npos + 1 wraps to 0 and nothing is erased.
  message.erase(0, message.find_last_of('\n') + 1);
  if (message.empty()) {
    message = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return message;
}

}  // namespace platform
