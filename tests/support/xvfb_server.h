// SPDX-License-Identifier: MIT
// An X server of the tests' own on a display number that Xvfb picks itself,
// so that tests can run side by side.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
 public:
  static bool Installed();

  // Starts Xvfb with a screen of width x height pixels, depth_bits each, and
  // keys that do not repeat, open to clients of every user when any_user (no
  // access control), without the MIT-SHM extension unless shared_memory;
  // throws std::runtime_error when it does not come up.
  explicit XvfbServer(int depth_bits = 24, bool any_user = false, int width = 1280,
                      int height = 1024, bool shared_memory = true);
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // The DISPLAY value, such as ":93".
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Sends a window the request to close that a window manager sends when its
// close button is pressed; false when the display cannot be reached.
bool SendCloseRequest(const std::string& display_name, unsigned long window);
