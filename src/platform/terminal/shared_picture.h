// SPDX-License-Identifier: MIT
// Pictures handed to a terminal on the same machine as POSIX shared memory
// objects, which the terminal removes once it has read them: no encoding, no
// copy through the pty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

// The objects made last and not known to be gone are kept account of, and
// removed on every way out (also a fatal one); making one more than that
// removes the oldest, which the terminal read long before.
constexpr size_t KeptSharedPictures = 16;

struct SharedPicture {
  std::string name;  // empty: no object could be made
  // The oldest object was still unread when it was removed to make room, so
  // what it held never reached the screen.
  bool lost_one = false;
};

// A new object of our own (never one that was there) holding bytes.
SharedPicture SharePicture(std::span<const uint8_t> bytes);

// Removes an object made here, read or not.
void Unshare(const std::string& name);

// Removes every object made here that may still be there.
void UnshareAll();

}  // namespace platform
