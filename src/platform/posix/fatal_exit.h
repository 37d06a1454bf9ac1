// SPDX-License-Identifier: MIT
// Work that must still be done when the process ends in a way that leaves no
// chance to unwind, such as Xlib ending it after the display went away, or a
// second quit signal. Hooks may so run in a signal handler and must be safe there.
#pragma once

namespace platform {

using FatalExitHook = void (*)();

// Registers a hook; registering the same hook twice runs it once.
void AddFatalExitHook(FatalExitHook hook);

// Runs every registered hook, in the order of registration. For the code that
// is about to end the process.
void RunFatalExitHooks();

}  // namespace platform
