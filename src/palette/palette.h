// SPDX-License-Identifier: MIT
// The colour table of the run: 256 entries of red, green, blue, six bits each.
#pragma once

#include <array>
#include <cstdint>

#include "screen/services.h"

using PaletteBlock = std::array<uint8_t, ColourTableBytes>;

static_assert(sizeof(PaletteBlock) == 768, "the block goes to the adapter unchanged");

constexpr int16_t SchemeCount = 12;
// Every entry a colour of its own at random: each palette step turns every lit
// pixel into an unrelated colour, a flash at every frame.
constexpr int16_t RandomColourScheme = 4;
// What a calm run shows instead: a wheel of hues, smooth from entry to entry.
constexpr int16_t CalmScheme = 1;

// The number of blocks the palette is cut into for the update after each segment, 1..256.
extern int16_t UpdateDivisor;
// The block the next palette step sends, 0..UpdateDivisor - 1.
extern int16_t UpdatePhase;

// Writes all 256 entries by scheme k (0..11); any other k leaves the palette as it is.
void FillPaletteScheme(int16_t k, PaletteBlock& palette);

// Sends the whole palette to the adapter in one transfer, without a retrace wait.
void UploadPalette(const PaletteBlock& palette);

// Rotates entries 1..255 one place toward the lower indices, then sends block
// `phase` of UpdateDivisor blocks after a retrace wait and advances the phase.
void RotatePaletteStep(int16_t& phase, PaletteBlock& palette);

// Turns the adapter's entries 255 down to 1 black, one per retrace; the
// caller's palette stays as it is.
void FadeOut(PaletteBlock palette);
