// SPDX-License-Identifier: MIT
#include "support/child_process.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a program with its stdout and stderr on pipes, gathers both as they arrive and turns its
// end into an exit code. WaitForErr and Finish both read through ReadSome into result_, so output
// seen while waiting is still part of what Finish returns. Finish reaps the child and clears pid_,
// which leaves the destructor to kill only a child that was not finished.
constexpr auto Deadline = std::chrono::seconds(120);

// Never negative, because poll would take a negative timeout as no limit at all.
int RemainingMs(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const RunAs* as) {
  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  // Close-on-exec keeps the pipe ends out of the programs started. The copies dup2 makes in the
  // child lack that flag, so its stdout and stderr survive execv.
  if (pipe2(out_pipe.data(), O_CLOEXEC) != 0 || pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_strings = {as != nullptr ? as->program : VGAFLOW_BINARY};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& argument : argv_strings) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    setsid();
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (as != nullptr &&
        (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held the write ends open, its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {out_fd_, err_fd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

// A timeout also returns true, so callers must check the clock themselves.
bool ChildProcess::ReadSome(int timeout_ms) {
  // A closed pipe has descriptor -1, which poll skips.
  std::array<pollfd, 2> fds = {{{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
  if (out_fd_ < 0 && err_fd_ < 0) {
    return false;
  }
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) {
    return true;
  }
  std::array<char, 65536> buffer{};
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) {
      continue;
    }
    const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
    int& fd = i == 0 ? out_fd_ : err_fd_;
    if (got <= 0) {
      close(fd);
      fd = -1;
      continue;
    }
    (i == 0 ? result_.out : result_.err).append(buffer.data(), static_cast<size_t>(got));
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool ChildProcess::WaitForErr(std::string_view text) {
  const auto end = std::chrono::steady_clock::now() + Deadline;
  while (result_.err.find(text) == std::string::npos) {
    if (!ReadSome(RemainingMs(end)) || RemainingMs(end) == 0) {
      return false;
    }
  }
  return true;
}

void ChildProcess::Signal(int signal_number) const {
  // Belongs before Finish, which sets pid_ to -1; kill takes that as every process it may signal.
  kill(pid_, signal_number);
}

ProgramResult ChildProcess::Finish(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (ReadSome(RemainingMs(end)) && RemainingMs(end) > 0) {
  }
  if (RemainingMs(end) == 0) {
    kill(pid_, SIGKILL);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // An end by signal is reported as shells do: SIGKILL (9) gives 137.
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result_;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // A final line end adds no empty line, while one in the middle does: "a\n\nb\n" gives "a", ""
    // and "b".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}
