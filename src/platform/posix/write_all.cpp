// SPDX-License-Identifier: MIT
#include "platform/posix/write_all.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The one loop: write_some writes a prefix of what is left and returns how
// many bytes it wrote, or -1 with errno set.
template <typename WriteSome>
bool WriteLoop(const uint8_t* data, size_t size, WriteSome write_some) {
  while (size > 0) {
    const ssize_t written = write_some(data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write that takes nothing ends the loop as an error does, since trying again might never
    // get further.
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  return WriteLoop(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                   [fd](const uint8_t* data, size_t size) { return write(fd, data, size); });
}

int64_t MonotonicNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The clock is read only after a write that took nothing, so one write is tried even when the
// deadline has already passed.
bool WriteBefore(int fd, std::string_view bytes, int64_t deadline_ns) {
  constexpr int64_t NsPerMs = 1'000'000;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    // A full descriptor or a signal leads on to the wait; any other error gives up, with part of
    // bytes perhaps already written.
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
    const int64_t left_ns = deadline_ns - MonotonicNowNs();
    if (left_ns <= 0) {
      return false;
    }
    pollfd writable{fd, POLLOUT, 0};
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a timeout of 0. Room,
    // timeout or signal, the write is tried again.
    poll(&writable, 1, static_cast<int>((left_ns + NsPerMs - 1) / NsPerMs));
  }
  return true;
}

}  // namespace platform
