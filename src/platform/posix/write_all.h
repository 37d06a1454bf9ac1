// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor: the terminal's output, the progress
// line, and the frames sent to an encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Writes all of bytes to fd, going on after a signal interrupts the write;
// returns false at the first error. Safe in a signal handler.
bool WriteAll(int fd, std::string_view bytes);

// The same for a socket, with one difference: a peer that has gone is an
// error returned here, not a SIGPIPE that ends the process.
bool SendAll(int socket_fd, std::span<const uint8_t> bytes);

}  // namespace platform
