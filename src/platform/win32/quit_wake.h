// SPDX-License-Identifier: MIT
// Windows runs a console's Ctrl+C and close on a thread of its own instead of
// interrupting a wait, as a signal does: the event it sets wakes the clock's
// sleep, so the machine sees the quit at once.
#pragma once

namespace platform {

// An auto-reset event: each quit wakes one sleep.
void* QuitWakeEvent();

}  // namespace platform
