// SPDX-License-Identifier: MIT
// Names as Windows' wide-character calls take them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// text in the process's code page (what the command line and the C library
// use), as UTF-16.
std::wstring WideText(std::string_view text);

}  // namespace platform
