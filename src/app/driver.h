// SPDX-License-Identifier: MIT
// The driver: the graphics mode and the display cycle, and the run's state
// (app/run_state.h), which it owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The retrace waits of one cycle: one after each of the 501 segments of either
// figure and one for each of the 255 steps of the fade.
constexpr int64_t RetracesPerCycle = 501 + 501 + 255;

// How the scheme of every cycle is chosen. fixed, when given, replaces the
// drawn scheme; the draw is still made, so every later draw of the cycle stays
// what it would have been. calm shows the scheme of random colours, which
// flashes at every palette step, as a smooth scheme instead; the figures
// reseed on their own, so their draws stay as they are.
struct SchemeChoice {
  std::optional<int16_t> fixed;
  bool calm = false;
};

// One cycle of the display, numbered from 1 for the log: a fresh palette, both
// figures, the fade-out and the clear. A key during a figure ends the program.
void DisplayCycle(int64_t cycle, SchemeChoice schemes);

// Sets the graphics mode and runs display cycles until Escape is read between
// two of them, or until cycle_limit cycles are complete when it is above 0.
// It never returns: the exit screen ends the program.
[[noreturn]] void RunDisplay(std::string_view command_line, int64_t cycle_limit,
                             SchemeChoice schemes);
