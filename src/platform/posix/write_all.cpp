// SPDX-License-Identifier: MIT
#include "platform/posix/write_all.h"

#include <sys/socket.h>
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

bool SendAll(int socket_fd, std::span<const uint8_t> bytes) {
  return WriteLoop(bytes.data(), bytes.size(), [socket_fd](const uint8_t* data, size_t size) {
    return send(socket_fd, data, size, MSG_NOSIGNAL);
  });
}

}  // namespace platform
