// SPDX-License-Identifier: MIT
// The machine services the display relies on: video mode, frame buffer, colour
// table, retrace, keyboard, time, the random source and the text console.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int16_t ScreenWidth = 320;
constexpr int16_t ScreenHeight = 200;
constexpr int32_t FrameBufferBytes = 64000;
constexpr int16_t ColourTableEntries = 256;
constexpr int16_t ColourTableBytes = 768;

constexpr uint8_t GraphicsMode = 0x13;
constexpr uint8_t TextMode = 3;

static_assert(FrameBufferBytes == ScreenWidth * ScreenHeight);
static_assert(ColourTableBytes == ColourTableEntries * 3);

// The graphics screen: 320 bytes per row, 200 rows, one colour index per pixel.
extern std::array<uint8_t, FrameBufferBytes> FrameBuffer;

// 0x13: the 320 x 200, 256-colour mode, all black. 3: the 80 x 25 text mode.
void SetVideoMode(uint8_t mode);
// Loads entries first..first + count - 1 of the colour table from count x 3 six-bit bytes.
void SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table);
// Returns at the next vertical retrace.
void WaitVerticalRetrace();

// The character code of the Escape key, the one key that ends the run between two cycles.
constexpr uint8_t EscapeKey = 0x1B;

// True when a key byte waits; never waits itself.
bool KeyAvailable();
// Takes the next key byte: a character code, or 0 then the scan code for a key without one.
uint8_t FetchKey();

void DelayMs(uint16_t ms);
// Reseeds the random source from the time of day, to the hundredth of a second.
void ReseedFromClock();
// A uniformly distributed integer 0..n - 1, for n in 1..256.
int16_t RandomBelow(int16_t n);

// The text console, written straight to the screen.
void SetForegroundColour(uint8_t colour);
void SetBackgroundColour(uint8_t colour);
void ClearTextScreen();
void WriteText(std::string_view text);
void EndLine();

// Ends the process with exit code 0.
[[noreturn]] void EndProgram();

// Notes an event in the run's log, stamped with the frame and time it happened at.
void LogEvent(std::string_view event);

// The routine that ends the program when the user closes the display or
// interrupts it; it is called from a wait or a key test, never from a signal.
void SetQuitHandler(void (*handler)());
