// SPDX-License-Identifier: MIT
#include "figures/figures.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "app/exit_screen.h"
#include "app/run_state.h"
#include "palette/palette.h"
#include "screen/mirrored_line.h"
#include "screen/services.h"

namespace {

// Draws the two figures as mirrored line segments along a curve formed by one ellipse minus
// another. Each function restarts the shared palette phase, reseeds, picks and logs its random
// parameters, then joins one computed point per step to a fixed start or to the previous point.
// FinishSegment follows each line, so drawing also paces the palette and the check for a key.
constexpr int16_t LastSegment = 500;
constexpr double AngleStep = std::numbers::pi / 360;
constexpr double EpicycleRate = 0.005;
constexpr int16_t EpicyclePeriod = 250;
constexpr double HorizontalRadius = 125;
constexpr double VerticalRadius = 100;
constexpr int16_t DriftX = 6;
constexpr int16_t DriftY = 10;
constexpr int16_t ColourPeriod = 128;
constexpr int16_t SecondFigureColourBase = 128;

// Halves away from zero.
int16_t Round(double v) {
  return static_cast<int16_t>(std::lround(v));
}

// The part of every segment after it is drawn: the palette flows on, and a
// waiting key ends the program.
void FinishSegment() {
  RotatePaletteStep(UpdatePhase, Palette);
  if (KeyAvailable()) {
    ShowExitScreen();
  }
}

}  // namespace

void DrawFirstFigure(double MainScale, double EpicycleScale) {
  UpdatePhase = 0;
  ReseedFromClock();
  const int16_t b = RandomBelow(256);
  const int16_t s = RandomBelow(6);
  const int16_t k = static_cast<int16_t>(RandomBelow(3) + 1);
  const int16_t x0 = RandomBelow(30);
  const int16_t y0 = RandomBelow(20);
  const double q = k * EpicycleScale;
  LogEvent("figure 1 b=" + std::to_string(b) + " s=" + std::to_string(s) +
           " k=" + std::to_string(k) + " x0=" + std::to_string(x0) + " y0=" + std::to_string(y0));

  for (int16_t i = 0; i <= LastSegment; ++i) {
    const double theta = i * AngleStep + s;
    // The remainder sends r back to 0 at i = 250 and 500, so the second ellipse starts over: the
    // factor is 249 * 0.005 = 1.245 at i = 249 and 0 one step later.
    const double r = theta * EpicycleRate * (i % EpicyclePeriod);
    // The drift is a whole-number division, so the offset falls by one every 6 steps, from 83 at i
    // = 0 to 83 - 83 = 0 at i = 500.
    const auto X = static_cast<int16_t>(83 + Round(std::cos(theta) * HorizontalRadius * MainScale) -
                                        Round(std::cos(r) * HorizontalRadius * q) - i / DriftX);
    const auto Y = static_cast<int16_t>(50 + Round(std::sin(theta) * VerticalRadius * MainScale) -
                                        Round(std::sin(r) * VerticalRadius * q) - i / DriftY);
    // Adding b first gives the colours a random start, and the remainder keeps them in range: b =
    // 200 starts at 72.
    const auto colour = static_cast<uint8_t>((b + i) % ColourPeriod);
    DrawMirroredLine(x0, y0, X, Y, colour);
    FinishSegment();
  }
}

void DrawSecondFigure(double MainScale, double EpicycleScale) {
  UpdatePhase = 0;
  ReseedFromClock();
  const int16_t s = RandomBelow(6);
  const int16_t k = static_cast<int16_t>(RandomBelow(3) + 1);
  const double q = k * EpicycleScale;
  LogEvent("figure 2 s=" + std::to_string(s) + " k=" + std::to_string(k));

  int16_t px = 0;
  int16_t py = 0;
  for (int16_t i = 0; i <= LastSegment; ++i) {
    const double theta = i * AngleStep + s;
    // With no remainder taken, r does not jump back; for s = 0 it reaches about 10.9 at i = 500.
    const double r = theta * EpicycleRate * i;
    const int16_t X = Round(std::cos(theta) * HorizontalRadius * MainScale -
                            std::cos(r) * HorizontalRadius * q + i / double{DriftX});
    const int16_t Y = Round(std::sin(theta) * VerticalRadius * MainScale -
                            std::sin(r) * VerticalRadius * q + i / double{DriftY});
    const auto colour = static_cast<uint8_t>(SecondFigureColourBase + i % ColourPeriod);
    // The first step has no previous point, so its segment runs from the point to itself.
    if (i == 0) {
      px = X;
      py = Y;
    }
    DrawMirroredLine(px, py, X, Y, colour);
    px = X;
    py = Y;
    FinishSegment();
  }
}
