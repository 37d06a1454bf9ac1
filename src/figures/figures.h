// SPDX-License-Identifier: MIT
// The two figures of every cycle: a fan from one point, and a chain.
#pragma once

// 501 segments from one random point near the centre to a two-ellipse curve
// that drifts toward the centre, in colours 0..127. A key ends the program.
void DrawFirstFigure(double MainScale, double EpicycleScale);

// A chain of 501 segments along a two-ellipse curve that drifts outward, in
// colours 128..255. A key ends the program.
void DrawSecondFigure(double MainScale, double EpicycleScale);
