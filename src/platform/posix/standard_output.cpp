// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/standard_streams.h"

namespace platform {

// Flushes stdout and also checks its sticky error flag, as an earlier write may have failed though
// this flush succeeds; EPIPE counts as success.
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
