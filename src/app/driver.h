// The driver: the number option, the graphics mode and the display cycle.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "palette/palette.h"

// The number of blocks the palette is cut into for the update after each segment, 1..256.
extern int16_t UpdateDivisor;
// The block the next palette step sends, 0..UpdateDivisor - 1.
extern int16_t UpdatePhase;
// The last key byte read between two cycles.
extern uint8_t LastKey;
// The palette scheme of the current cycle, 0..11.
extern int16_t SchemeIndex;
// The one palette of the run.
extern PaletteBlock Palette;

// The divisor that a command line gives: exactly one argument, a decimal
// number above 0, rounded and kept within 1..256; anything else gives 2.
int16_t ReadDivisorOption(std::string_view command_line);

// The retrace waits of one cycle: one after each of the 501 segments of either
// figure and one for each of the 255 steps of the fade.
constexpr int64_t RetracesPerCycle = 501 + 501 + 255;

// One cycle of the display, numbered from 1 for the log: a fresh palette, both
// figures, the fade-out and the clear. A key during a figure ends the program.
// fixed_scheme, when given, replaces the drawn scheme; the draw is still made,
// so every later draw of the cycle stays what it would have been.
void DisplayCycle(int64_t cycle, std::optional<int16_t> fixed_scheme);

// Sets the graphics mode and runs display cycles until Escape is read between
// two of them, or until cycle_limit cycles are complete when it is above 0.
// It never returns: the exit screen ends the program.
[[noreturn]] void RunDisplay(std::string_view command_line, int64_t cycle_limit,
                             std::optional<int16_t> fixed_scheme);
