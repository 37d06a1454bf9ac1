// SPDX-License-Identifier: MIT
// What the recording tests share: headless runs, and the PNG frames that
// serve as reference, read back as colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "support/picture.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace recording_test {

// Runs vgaflow headless from a fixed start with these further arguments.
ProgramResult RunHeadless(const std::vector<std::string>& arguments,
                          const ProgramOptions& options = {});

// The ticks from first to last, for a recorder fed directly.
std::vector<int64_t> TicksFrom(int64_t first, int64_t last);

// Whether a program of this name is on PATH.
bool OnPath(const std::string& program);

using Rgb = std::array<uint8_t, 3>;

// A frame read back from an indexed PNG; throws std::runtime_error when it cannot be read.
Picture ReadIndexedPng(const std::string& path);

// A frame whose pixels and colours both depend on its tick, so that a frame
// shown in the wrong place, or with another frame's colours, cannot pass.
struct SyntheticFrame {
  explicit SyntheticFrame(int64_t tick);
  platform::Frame AsFrame() const { return {tick, pixels, colours}; }
  // What the screen shows, in eight-bit colour, rows repeated for 4:3 as asked.
  Picture Expected(bool repeat_fifth_row) const;

  int64_t tick;
  std::array<uint8_t, 64000> pixels{};
  std::array<uint8_t, 768> colours{};
};

}  // namespace recording_test
