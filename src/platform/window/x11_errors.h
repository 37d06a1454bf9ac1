// SPDX-License-Identifier: MIT
// Failed X requests as values: Xlib reports them through one process-wide
// handler whose default ends the process, which a window the program does not
// own (destroyed at any moment by its owner) must not do.
#pragma once

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): the name Xlib gives it

namespace platform {

// Replaces Xlib's handler with one that keeps the first error code.
void KeepX11Errors();

// Waits until the server has handled every request sent so far and returns the
// error code of the first one that failed since the last call, or 0.
int SyncAndTakeX11Error(_XDisplay* display);

}  // namespace platform
