// SPDX-License-Identifier: MIT
// The escape sequences every canvas of the terminal writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Black around a pixel picture, where nothing else is drawn: black itself
// where the terminal has direct colour (colour 0 is a dark grey in some),
// else colour 0.
constexpr std::string_view ClearToBlack = "\x1b[0;40m\x1b[48;2;0;0;0m\x1b[2J";

// Cursor to a cell, counted from 0.
void AppendMoveTo(int32_t row, int32_t column, std::string& out);
void AppendNumber(int64_t value, std::string& out);

}  // namespace platform
