// SPDX-License-Identifier: MIT
#include "platform/posix/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void SecureStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // The lowest free descriptor is the one that is closed: those below are open.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) {
      std::_Exit(127);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> StandardOutputFailure() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
    return std::nullopt;
  }
  const int error = errno == 0 ? EIO : errno;
  if (error == EPIPE) {
    return std::nullopt;
  }
  return std::string("cannot write to standard output: ") + std::strerror(error);
}

}  // namespace platform
