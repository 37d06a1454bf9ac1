// SPDX-License-Identifier: MIT
// The number option: how many blocks the palette is cut into for its update
// after each segment.
#pragma once

#include <cstdint>
#include <string_view>

// The divisor that a command line gives: exactly one argument, a decimal
// number above 0, rounded and kept within 1..256; anything else gives 2.
int16_t ReadDivisorOption(std::string_view command_line);
