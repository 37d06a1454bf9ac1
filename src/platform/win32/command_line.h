// SPDX-License-Identifier: MIT
// A program's arguments as the one command line that CreateProcessW takes.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments, each quoted where it must be, so that the C library's parser
// (and CommandLineToArgvW) gives the program exactly these back: none is split
// at a space, joined with another, or loses a quote or a backslash.
std::wstring CommandLineOf(const std::vector<std::wstring>& arguments);

}  // namespace platform
