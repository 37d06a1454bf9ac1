// SPDX-License-Identifier: MIT
// Names as Windows' wide-character calls take them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// text in the process's code page (what the command line and the C library
// use), as UTF-16.
std::wstring WideText(std::string_view text);
// UTF-16 text in the process's code page.
std::string NarrowText(std::wstring_view text);
// What the system says of a Windows error code (GetLastError's), in a few words.
std::string WindowsErrorText(unsigned long error);

}  // namespace platform
