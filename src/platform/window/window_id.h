// SPDX-License-Identifier: MIT
// X window ids as people and programs hand them over: hexadecimal with 0x, as
// xwininfo prints them and xscreensaver puts them in XSCREENSAVER_WINDOW, or decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The id in text, or nothing when text is not a whole non-zero id of at most 32 bits.
std::optional<uint32_t> ParseWindowId(std::string_view text);

}  // namespace platform
