// SPDX-License-Identifier: MIT
// What an X window shows, read back for the window tests, and the check that
// it holds a figure mirrored across both axes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/picture.h"

// A part of a window, in pixels.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The output of a shell command.
std::string Capture(const std::string& command);

// An RGB PNG file, or an empty image when it cannot be read.
Picture ReadPng(const std::string& path);

// The contents of window (with the windows over it) on display_name, of any
// true-colour depth, in eight bits a channel; an empty image when it cannot be read.
Picture GrabWindow(const std::string& display_name, unsigned long window);

// Pixels lit in the given part of an image.
int LitPixels(const Picture& image, int left, int top, int width, int height);

// The picture in the given part of a screenshot, sampled at the centre of each
// emulated pixel, shows a figure mirrored across both axes (a gtest check).
void ExpectMirroredFigure(const Picture& shot, int left, int top, int width, int height);

// Nothing is lit outside the picture at (left, top), width x height (a gtest check).
void ExpectBlackBars(const Picture& shot, int left, int top, int width, int height);

// Waits until what grab() reads shows a figure well under way in picture and
// nothing lit beside it, while running() holds, at most timeout.
bool WaitUntilShown(const std::function<Picture()>& grab, const Area& picture,
                    const std::function<bool()>& running, std::chrono::milliseconds timeout);
