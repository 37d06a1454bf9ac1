// SPDX-License-Identifier: MIT
// SIGWINCH, the terminal's change of size: the handler only counts, and the
// terminal backend compares the count at its next frame.
#pragma once

#include <csignal>

namespace platform {

// Installs the handler (without SA_RESTART) and returns the count of resizes.
const volatile std::sig_atomic_t& InstallResizeSignal();

}  // namespace platform
