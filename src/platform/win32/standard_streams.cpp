// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "platform/posix/standard_streams.h"

namespace platform {

void SecureStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (_get_osfhandle(fd) != -1) {
      continue;
    }
    const int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
    if (null_fd < 0 || (null_fd != fd && _dup2(null_fd, fd) != 0)) {
      std::_Exit(127);
    }
    if (null_fd != fd) {
      _close(null_fd);
    }
  }
  // Text and recordings go out byte for byte, as on Linux: a console ends a
  // line at a line feed alone.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

size_t StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) {
    return 0;
  }
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace platform
