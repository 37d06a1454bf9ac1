// SPDX-License-Identifier: MIT
// What the terminal can draw, as it answers at start, and the way chosen from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace platform {

enum class TerminalDrawing { Kitty, Sixel, Blocks };

// Sixel is exact only when every colour index has a register of its own.
constexpr int32_t ExactSixelRegisters = 256;

struct TerminalAbilities {
  bool answered = false;            // the device attributes came back
  bool kitty = false;               // the graphics query was answered OK
  bool kitty_shared = false;        // and the one whose pixels lie in shared memory
  bool sixel = false;               // the attributes list sixel graphics (4)
  int32_t colour_registers = 0;     // sixel colour registers; 0: not told
  bool sixel_display_mode = false;  // set: sixel images at the top left, not the cursor
  int32_t pixel_width = 0;          // the text area in pixels; 0: not told
  int32_t pixel_height = 0;
};

// The questions, in the order the answers are looked for: the kitty graphics
// query, the same with its pixels in the shared memory object shared_name
// when that is not empty, the number of colour registers, the sixel display
// mode, the text area's pixel size when ask_pixels (the system did not tell it), and last the
// device attributes, which every terminal answers, so that their answer ends the wait.
std::string TerminalQueries(bool ask_pixels, std::string_view shared_name = {});

// Whether input holds the answer to the last question.
bool AttributesAnswered(std::string_view input);

// The abilities the answers in input tell; other bytes are passed over.
TerminalAbilities ReadAnswers(std::string_view input);

// A terminal multiplexer (tmux, screen) by the environment it sets: it passes
// neither graphics protocol through.
bool InsideMultiplexer();

// Kitty graphics first, then sixel with 256 registers, else half blocks; a
// choice other than auto is taken as it stands.
TerminalDrawing ChooseDrawing(TerminalChoice choice, const TerminalAbilities& abilities,
                              bool multiplexer);

// "kitty", "sixel" or "blocks".
std::string_view DrawingName(TerminalDrawing drawing);

}  // namespace platform
