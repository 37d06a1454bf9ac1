// SPDX-License-Identifier: MIT
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Runs a program as a child process on Linux and gathers its output and exit code. RunProgram
// gives it two pipes and applies the options between fork and exec; RunVgaflowOnPty gives it a
// terminal instead, whose single stream becomes out. Both then call Collect, which drains the
// streams until they close or time runs out, and Reap only afterwards, because a child whose
// output nobody reads can block and never end.
std::vector<char*> Argv(const std::vector<std::string>& arguments, std::string& program) {
  program = VGAFLOW_BINARY;
  // The pointers borrow from program and arguments, so both must outlive the vector.
  std::vector<char*> argv = {program.data()};
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Reads every fd until all are closed or the deadline passes; kills child then.
void Collect(pid_t child, std::vector<std::pair<int, std::string*>> sources, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (!sources.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(child, SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    fds.reserve(sources.size());
    for (const auto& [fd, sink] : sources) {
      fds.push_back({fd, POLLIN, 0});
    }
    // An interrupted poll just goes round again; the time left is worked out anew each turn, so
    // the deadline stays where it was.
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0) {
      continue;
    }
    // From the back, since fds and sources share indices and erasing one entry shifts those after
    // it.
    for (size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) {
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sources[i].second->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        sources.erase(sources.begin() + static_cast<long>(i));
      }
    }
  }
  for (const auto& [fd, sink] : sources) {
    close(fd);
  }
}

int Reap(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    // SIGXFSZ keeps its default: the program itself must ignore it, so that
    // writes past the file size limit fail with an error as on a full disk.
    for (const auto& [resource, bytes] : {std::pair{RLIMIT_FSIZE, options.file_size_limit_bytes},
                                          std::pair{RLIMIT_AS, options.address_space_limit_bytes},
                                          std::pair{RLIMIT_STACK, options.stack_limit_bytes}}) {
      if (bytes > 0) {
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(resource, &limit);
      }
    }
    // Set before execvp, which searches this PATH for the program.
    if (options.path) {
      setenv("PATH", options.path->c_str(), 1);
    }
    if (options.out_file) {
      // No O_CREAT, so the file must exist already. It is opened before chdir, so a relative path
      // starts from the caller's folder.
      const int out_file = open(options.out_file->c_str(), O_WRONLY);
      dup2(out_file, STDOUT_FILENO);
    }
    if (options.directory && chdir(options.directory->c_str()) != 0) {
      _exit(127);
    }
    for (const int fd : options.closed) {
      close(fd);
    }
    for (const int fd : options.reader_gone) {
      int gone[2];
      if (pipe(gone) != 0) {
        _exit(127);
      }
      // With both original ends closed below, fd is the write end of a pipe without a reader,
      // where a write raises SIGPIPE or fails with EPIPE.
      dup2(gone[1], fd);
      close(gone[0]);
      close(gone[1]);
    }
    execvp(argv[0], argv.data());
    // _exit leaves out the exit handlers and the buffered output copied from the test process.
    _exit(127);
  }
  // While the parent held a write end, its reads would never reach the end of the stream.
  close(out[1]);
  close(err[1]);
  ProgramResult result;
  Collect(child, {{out[0], &result.out}, {err[0], &result.err}}, options.timeout_s);
  result.exit_code = Reap(child);
  return result;
}

ProgramResult RunVgaflowOnPty(const std::vector<std::string>& arguments, int columns, int rows,
                              int timeout_s) {
  std::string program;
  std::vector<char*> argv = Argv(arguments, program);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  ProgramResult result;
  // Reading the pty's master ends in EIO once the child and its terminal are gone.
  Collect(child, {{master, &result.out}}, timeout_s);
  result.exit_code = Reap(child);
  return result;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    // For example, it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}
