// SPDX-License-Identifier: MIT
#include "app/exit_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/services.h"

namespace {

// Shows the closing credits and ends the program. Text mode comes first, then the colours and the
// clear, and each piece of text is written in the foreground colour set just before it. Waiting
// keys are dropped last, ahead of EndProgram.
constexpr uint8_t Black = 0;
constexpr uint8_t LightGrey = 7;
constexpr uint8_t LightBlue = 9;
constexpr uint8_t LightRed = 12;
constexpr uint8_t Yellow = 14;
constexpr uint8_t White = 15;

constexpr std::string_view BannerStart = "                         A f";
constexpr std::string_view BannerMiddle = "VOK";
constexpr std::string_view BannerEnd = "ieware release";
constexpr std::string_view NameLine = "Ondrel V Kasmuth";
constexpr std::string_view PlaceLine = "Morvale, QN";
constexpr size_t RuleLength = 71;

// 25 blanks and "A f" make 28, so a blank lost or added in the literal stops the build instead of
// shifting the banner.
static_assert(BannerStart.size() == 28);

}  // namespace

void ShowExitScreen() {
  SetVideoMode(TextMode);
  SetBackgroundColour(Black);
  SetForegroundColour(LightGrey);
  ClearTextScreen();
  SetForegroundColour(LightRed);
  WriteText(BannerStart);
  SetForegroundColour(Yellow);
  WriteText(BannerMiddle);
  SetForegroundColour(LightRed);
  WriteText(BannerEnd);
  EndLine();
  EndLine();
  EndLine();
  SetForegroundColour(LightBlue);
  WriteText(NameLine);
  EndLine();
  WriteText(PlaceLine);
  EndLine();
  EndLine();
  SetForegroundColour(White);
  WriteText(std::string(RuleLength, '*'));
  EndLine();
  EndLine();
  SetForegroundColour(LightGrey);
  // Each turn takes one key, so the program ends only once KeyAvailable reports none.
  while (KeyAvailable()) {
    FetchKey();
  }
  EndProgram();
}
