// SPDX-License-Identifier: MIT
// What a non-blocking descriptor holds now, for tests that play the other end.
#pragma once

#include <string>

// Reads from fd until it has nothing more at the moment or reaches its end.
std::string ReadAvailable(int fd);
