// A failure outside the display itself (no display, a file, a device), told
// to the user in one line before a non-zero exit.
#pragma once

#include <stdexcept>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform
