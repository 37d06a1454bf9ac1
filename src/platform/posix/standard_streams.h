// SPDX-License-Identifier: MIT
// The standard descriptors as the program can trust them: a file it opens
// never takes the place of one that was closed, and a reader that goes away
// is a write error to handle, not a SIGPIPE that ends the run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Opens /dev/null (NUL) on each of descriptors 0, 1 and 2 that is closed,
// and ignores SIGPIPE. The first thing the program does, before it opens anything.
void SecureStandardStreams();

// Flushes standard output and returns the one line for a write to it that
// failed; nothing when all was written, or when its reader stopped reading
// (`vgaflow --help | head -1`), which is no failure of ours.
std::optional<std::string> StandardOutputFailure();

// The width of the terminal or console standard output shows, or 0 when it
// is not one.
size_t StandardOutputColumns();

}  // namespace platform
