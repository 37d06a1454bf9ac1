// SPDX-License-Identifier: MIT
#include "app/driver.h"

#include <string>

#include "app/divisor_option.h"
#include "app/exit_screen.h"
#include "app/run_state.h"
#include "figures/figures.h"
#include "palette/palette.h"
#include "screen/plot.h"
#include "screen/services.h"

// Runs the display from the first mode switch to the exit screen. RunDisplay reads the divisor and
// sets the graphics mode before it repeats DisplayCycle, which settles the scheme, uploads its
// palette, draws both figures and fades out. The scheme and palette stay in globals between these
// steps.
uint8_t LastKey = 0x20;
int16_t SchemeIndex = 0;
PaletteBlock Palette{};

namespace {

constexpr uint8_t Space = 0x20;

void LogCycle(int64_t cycle, int16_t replaced_scheme) {
  std::string event = "cycle " + std::to_string(cycle) + " scheme " + std::to_string(SchemeIndex);
  if (replaced_scheme != SchemeIndex) {
    event += " (calm, instead of " + std::to_string(replaced_scheme) + ")";
  }
  LogEvent(event);
}

}  // namespace

void DisplayCycle(int64_t cycle, SchemeChoice schemes) {
  ReseedFromClock();
  SchemeIndex = RandomBelow(SchemeCount);
  if (schemes.fixed) {
    SchemeIndex = *schemes.fixed;
  }
  // Taken after the fixed scheme is applied, so calm replaces a fixed scheme of random colours
  // too, and the log can name the one replaced.
  const int16_t chosen_scheme = SchemeIndex;
  if (schemes.calm && SchemeIndex == RandomColourScheme) {
    SchemeIndex = CalmScheme;
  }
  LogCycle(cycle, chosen_scheme);
  FillPaletteScheme(SchemeIndex, Palette);
  UploadPalette(Palette);
  DrawFirstFigure(0.5, 0.125);
  DrawSecondFigure(0.75, 0.175);
  LogEvent("fade");
  FadeOut(Palette);
  ClearScreen();
}

void RunDisplay(std::string_view command_line, int64_t cycle_limit, SchemeChoice schemes) {
  UpdateDivisor = ReadDivisorOption(command_line);
  LogEvent("divisor " + std::to_string(UpdateDivisor));
  // Any key but Escape would do: a first cycle without a key must not end the run.
  LastKey = Space;
  SetVideoMode(GraphicsMode);

  for (int64_t cycle = 1;; ++cycle) {
    DisplayCycle(cycle, schemes);
    if (KeyAvailable()) {
      LastKey = FetchKey();
    }
    // Cycles count from 1, so a limit of 0 never matches and leaves Escape as the way out of this
    // loop.
    if (LastKey == EscapeKey || cycle == cycle_limit) {
      break;
    }
  }
  ShowExitScreen();
}
