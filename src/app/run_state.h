// SPDX-License-Identifier: MIT
// The state of the run that the driver sets and the figures read: the one
// palette, its scheme, and the key read between two cycles.
#pragma once

#include <cstdint>

#include "palette/palette.h"

// The last key byte read between two cycles.
extern uint8_t LastKey;
// The palette scheme of the current cycle, 0..11.
extern int16_t SchemeIndex;
// The one palette of the run.
extern PaletteBlock Palette;
