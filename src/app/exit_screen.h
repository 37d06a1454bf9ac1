// SPDX-License-Identifier: MIT
// The end of the program: the credit screen in text mode, then exit code 0.
#pragma once

// Switches to text mode, writes the credits, drops every waiting key and ends
// the program with exit code 0. It never returns.
[[noreturn]] void ShowExitScreen();
