// SPDX-License-Identifier: MIT
#include "support/terminal_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

// Runs a program on a pseudo-terminal, with standard error on a pipe, and plays the terminal at
// the other end. Read is the centre: it appends what arrives to terminal_ or errors_, then has
// Answer queue replies to the queries found and type those now due. The waiting methods, but for
// WaitForEndWithoutReading, loop over it in short slices, so output keeps draining. Running
// collects the child's status once into status_, after which pid_ must not be signalled or waited
// for again.
extern char** environ;

namespace {

constexpr int ReadSliceMs = 10;

}  // namespace

TerminalChild::TerminalChild(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, int columns, int rows,
                             int pixel_width, int pixel_height) {
  // The given variables come first, as getenv takes the first match, so they win over inherited
  // ones of the same name.
  std::vector<std::string> variables(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    variables.emplace_back(*entry);
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (const std::string& variable : variables) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);

  int error_pipe[2];
  // O_CLOEXEC closes both pipe ends at exec; the copy dup2 makes on standard error lacks the flag
  // and stays open.
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_xpixel = static_cast<unsigned short>(pixel_width);
  size.ws_ypixel = static_cast<unsigned short>(pixel_height);
  pid_ = forkpty(&terminal_fd_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    throw std::runtime_error("forkpty failed");
  }
  if (pid_ == 0) {
    dup2(error_pipe[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(error_pipe[1]);
  errors_fd_ = error_pipe[0];
}

TerminalChild::~TerminalChild() {
  // Once the child is reaped, its number may belong to another process.
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(terminal_fd_);
  close(errors_fd_);
}

void TerminalChild::Read(int timeout_ms) {
  if (!replies_.empty()) {
    // Awake when the next answer is due.
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(
        replies_.front().due - std::chrono::steady_clock::now());
    // duration_cast cuts fractions, so 3.7 ms becomes 3, and the added one wakes poll just after
    // the reply is due instead of before. A long overdue reply gives 0.
    timeout_ms = std::clamp(static_cast<int>(due.count()) + 1, 0, timeout_ms);
  }
  std::array<pollfd, 2> fds{{{terminal_fd_, POLLIN, 0}, {errors_fd_, POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), timeout_ms) > 0) {
    std::array<char, 4096> buffer{};
    for (const pollfd& fd : fds) {
      // POLLHUP counts too, since bytes written before the end may still be waiting.
      if ((fd.revents & (POLLIN | POLLHUP)) == 0) {
        continue;
      }
      const ssize_t got = read(fd.fd, buffer.data(), buffer.size());
      if (got > 0) {
        (fd.fd == terminal_fd_ ? terminal_ : errors_)
            .append(buffer.data(), static_cast<size_t>(got));
      }
    }
  }
  Answer();
}

void TerminalChild::AnswerSlowly(std::chrono::milliseconds delay) {
  answering_ = true;
  answering_all_ = true;
  answer_delay_ = delay;
}

void TerminalChild::Answer() {
  if (!answering_) {
    return;
  }
  struct Exchange {
    std::string_view question;
    std::string_view answer;
    bool at_start;  // asked only at start, answered only by AnswerSlowly
  };
  constexpr std::array<Exchange, 4> Exchanges = {{{"\x1b[5n", "\x1b[0n", false},
                                                  {"\x1b[c", "\x1b[?62;22c", true},
                                                  {"\x1b[14t", "\x1b[4;600;800t", true},
                                                  {"\x1b[?1;1;0S", "\x1b[?1;0;256S", true}}};
  // An upper bound; the longest question above has 9 bytes.
  constexpr size_t LongestQuestion = 10;
  for (;;) {
    size_t first = std::string::npos;
    const Exchange* found = nullptr;
    for (const Exchange& exchange : Exchanges) {
      const size_t at = terminal_.find(exchange.question, answered_up_to_);
      // The earliest question wins, so replies are queued in the order asked.
      if (at < first && (answering_all_ || !exchange.at_start)) {
        first = at;
        found = &exchange;
      }
    }
    if (found == nullptr) {
      break;
    }
    replies_.push_back(
        {std::chrono::steady_clock::now() + answer_delay_, std::string(found->answer)});
    answered_up_to_ = first + found->question.size();
  }
  // Keeps the last 9 bytes open to the next search, in case a question arrives split between
  // reads: with 100 bytes received it resumes at 91. max stops it from going back over a question
  // already answered.
  answered_up_to_ =
      std::max(answered_up_to_, terminal_.size() - std::min(terminal_.size(), LongestQuestion - 1));
  while (!replies_.empty() && replies_.front().due <= std::chrono::steady_clock::now()) {
    Type(replies_.front().bytes);
    replies_.pop_front();
  }
}

// output must be terminal_ or errors_, held by reference, because Read makes them grow during the
// wait.
bool TerminalChild::WaitFor(const std::string& output, std::string_view text,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !Running()) {
      // What an ended program wrote last may still wait, more than one read holds.
      const size_t before = terminal_.size() + errors_.size();
      Read(0);
      if (terminal_.size() + errors_.size() > before) {
        continue;
      }
      return output.find(text) != std::string::npos;
    }
    Read(ReadSliceMs);
  }
  return true;
}

bool TerminalChild::WaitForError(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(errors_, text, timeout);
}

bool TerminalChild::WaitForTerminal(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(terminal_, text, timeout);
}

void TerminalChild::Resize(int columns, int rows, int pixel_width, int pixel_height) {
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                     static_cast<unsigned short>(pixel_width),
                     static_cast<unsigned short>(pixel_height)};
  ioctl(terminal_fd_, TIOCSWINSZ, &size);
}

void TerminalChild::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    // The terminal may take only part of the bytes, so the rest is offered again; an error drops
    // it.
    const ssize_t written = write(terminal_fd_, bytes.data(), bytes.size());
    if (written <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

bool TerminalChild::Running() {
  if (status_) {
    return false;
  }
  int status = 0;
  rusage usage{};
  // With WNOHANG the call returns 0 while the child runs. wait4 also reports resource use, with
  // ru_maxrss in KiB on Linux.
  if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
    status_ = status;
    peak_resident_kib_ = usage.ru_maxrss;
    return false;
  }
  return true;
}

// Output stays in the terminal, so a program blocked on writing runs into the timeout. The result
// is the raw wait status, unlike WaitForExit's exit code.
std::optional<int> TerminalChild::WaitForEndWithoutReading(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ReadSliceMs));
  }
  // Catches an end that came after the loop's last look.
  Running();
  return status_;
}

int TerminalChild::Unread() const {
  int count = 0;
  ioctl(terminal_fd_, FIONREAD, &count);
  return count;
}

termios TerminalChild::Modes() const {
  termios modes{};
  tcgetattr(terminal_fd_, &modes);
  return modes;
}

std::optional<int> TerminalChild::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    Read(ReadSliceMs);
  }
  // What the program wrote last may still wait in the pipes.
  for (int i = 0; i < 5; ++i) {
    // One Read takes at most 4096 bytes a stream, hence several.
    Read(ReadSliceMs);
  }
  // A timeout and a death by signal both give nullopt.
  if (!status_ || !WIFEXITED(*status_)) {
    return std::nullopt;
  }
  return WEXITSTATUS(*status_);
}
