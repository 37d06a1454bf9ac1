// SPDX-License-Identifier: MIT
// A failure outside the display itself (no display, a file, a device), told
// to the user in one line before a non-zero exit.
#pragma once

#include <stdexcept>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The display cannot be opened: none is named, its server does not answer, or
// only a display in memory is offered. The one failure after which the auto
// backend tries the terminal instead.
class DisplayUnavailable : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// A recording that cannot be made, written or completed (a missing folder, no
// ffmpeg, a full disk). It is a failure of the run, not of the command line,
// whether it is found before the display starts or during it.
class OutputError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace platform
