// SPDX-License-Identifier: MIT
#include "platform/window/tick_log.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace platform {

// Logs how far each shown tick strays from its schedule, or does nothing when the variable is
// unset or empty, as file_ then stays null. Start sets the origin that Record subtracts, so it has
// to run first.
TickLog::TickLog(RefreshRate rate, Clock& clock) : schedule_(rate), clock_(clock) {
  const char* const path = std::getenv("VGAFLOW_TICK_LOG");
  if (path == nullptr || *path == '\0') {
    return;
  }
#ifdef _WIN32
  file_.reset(std::fopen(path, "w"));
#else
  // Without waiting: a FIFO nobody reads is refused rather than waited on.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) {
    // Only the open must not block; later writes may wait for the reader.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_.reset(fdopen(fd, "w"));
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (!file_) {
      close(fd);
    }
  }
#endif
  if (!file_) {
    throw PlatformError(std::string("VGAFLOW_TICK_LOG=") + path + ": cannot write this file");
  }
}

void TickLog::Start() {
  origin_ns_ = clock_.NowNs();
}

void TickLog::Record(int64_t tick) {
  if (!file_) {
    return;
  }
  const int64_t elapsed_ns = clock_.NowNs() - origin_ns_;
  // The last column is positive when late: a tick due at 20000000 and shown at 21500000 gives
  // 1500000.
  std::fprintf(file_.get(), "%lld %lld %lld\n", static_cast<long long>(tick),
               static_cast<long long>(elapsed_ns),
               static_cast<long long>(elapsed_ns - schedule_.OffsetNs(tick)));
}

}  // namespace platform
