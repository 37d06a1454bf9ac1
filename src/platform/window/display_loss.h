// SPDX-License-Identifier: MIT
// What happens when the X server goes away under the window.
#pragma once

namespace platform {

// Xlib ends the process when its connection breaks, with no way back into the
// program. This makes that end one clear line on standard error, with no
// half-written recording left behind.
void EndQuietlyOnLostDisplay();

}  // namespace platform
