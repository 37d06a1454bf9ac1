// SPDX-License-Identifier: MIT
#include "support/read_available.h"

#include <unistd.h>

#include <array>
#include <cerrno>

// Gathers what a descriptor holds into one string, up to 65536 bytes a read, retrying interrupted
// calls and stopping at end or error.
std::string ReadAvailable(int fd) {
  std::string bytes;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return bytes;
    }
    bytes.append(buffer.data(), static_cast<size_t>(got));
  }
}
