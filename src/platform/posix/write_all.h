// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor: the terminal's output, the progress
// line; or as much of it as goes by a deadline.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Writes all of bytes to fd, going on after a signal interrupts the write;
// returns false at the first error. Safe in a signal handler.
bool WriteAll(int fd, std::string_view bytes);

// The monotonic clock's time, for the deadlines of WriteBefore.
int64_t MonotonicNowNs();

// Writes bytes to fd, which must be non-blocking, waiting for room until
// deadline_ns on the monotonic clock and giving up then: a terminal whose
// reader has stopped never holds the caller. True when all went out. Safe in
// a signal handler.
bool WriteBefore(int fd, std::string_view bytes, int64_t deadline_ns);

}  // namespace platform
