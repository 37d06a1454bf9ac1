// SPDX-License-Identifier: MIT
// What an X window shows, read back for the window tests, and the check that
// it holds a figure mirrored across both axes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  // 0xRRGGBB at (x, y).
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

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
ScreenImage ReadPng(const std::string& path);

// The contents of window (with the windows over it) on display_name, of any
// true-colour depth, in eight bits a channel; an empty image when it cannot be read.
ScreenImage GrabWindow(const std::string& display_name, unsigned long window);

// Pixels lit in the given part of an image.
int LitPixels(const ScreenImage& image, int left, int top, int width, int height);

// The picture in the given part of a screenshot, sampled at the centre of each
// emulated pixel, shows a figure mirrored across both axes (a gtest check).
void ExpectMirroredFigure(const ScreenImage& shot, int left, int top, int width, int height);
// The same, as a condition to wait for.
bool ShowsMirroredFigure(const ScreenImage& shot, int left, int top, int width, int height);

// Nothing is lit outside the picture at (left, top), width x height (a gtest check).
void ExpectBlackBars(const ScreenImage& shot, int left, int top, int width, int height);

// Waits until what grab() reads shows a figure well under way in picture and
// nothing lit beside it, while running() holds, at most timeout.
bool WaitUntilShown(const std::function<ScreenImage()>& grab, const Area& picture,
                    const std::function<bool()>& running, std::chrono::milliseconds timeout);
