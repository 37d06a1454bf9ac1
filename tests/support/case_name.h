// SPDX-License-Identifier: MIT
// Test case names made from the text a case holds.
#pragma once

#include <string>
#include <string_view>

// text spelled as a test name: letters and digits as they are, every other
// byte by its name (Point, Minus, Space, ...) or its hexadecimal code; Empty
// for no text, and Whole before digits alone.
std::string SpelledName(std::string_view text);
