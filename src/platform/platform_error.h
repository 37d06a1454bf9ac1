// A failure outside the display itself (no display, a file, a device), told
// to the user in one line before a non-zero exit.
#pragma once

#include <stdexcept>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A recording that cannot be made, written or completed (a missing folder, no
// ffmpeg, a full disk). It is a failure of the run, not of the command line,
// whether it is found before the display starts or during it.
class OutputError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace platform
