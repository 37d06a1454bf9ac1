// SPDX-License-Identifier: MIT
#include "support/recording_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/picture/picture_shape.h"
#include "support/png_decode.h"

namespace recording_test {

// Starts the program with fixed leading arguments, and supplies reference frames to compare a
// recording with. Those are either read back from an indexed PNG or computed from a tick by
// SyntheticFrame, whose constructor fills indices and colours and whose Expected turns them into a
// picture. Both go through PackedColour, so the results compare value for value.
ProgramResult RunHeadless(const std::vector<std::string>& arguments,
                          const ProgramOptions& options) {
  std::vector<std::string> command = {VGAFLOW_BINARY, "--backend=headless",
                                      "--start-time=12:00:00.00"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command, options);
}

std::vector<int64_t> TicksFrom(int64_t first, int64_t last) {
  std::vector<int64_t> ticks;
  for (int64_t tick = first; tick <= last; ++tick) {
    ticks.push_back(tick);
  }
  return ticks;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "" : path;
  size_t start = 0;
  while (start <= directories.size()) {
    // Without a further colon find gives npos, which min cuts to the length, so start then passes
    // the end and the loop stops. For "/bin:/usr/bin", 13 characters long, end is 4 and then 13.
    const size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

Picture ReadIndexedPng(const std::string& path) {
  const std::optional<DecodedPng> png = DecodeIndexedPng(path);
  if (!png) {
    throw std::runtime_error("cannot read " + path + " as an indexed PNG");
  }
  // Each entry packed once; an index past the palette still throws.
  std::vector<uint32_t> packed;
  packed.reserve(png->palette.size());
  for (const Rgb& colour : png->palette) {
    packed.push_back(PackedColour(colour[0], colour[1], colour[2]));
  }
  Picture image{png->width, png->height, {}};
  image.colours.reserve(png->indices.size());
  for (const uint8_t index : png->indices) {
    image.colours.push_back(packed.at(index));
  }
  return image;
}

SyntheticFrame::SyntheticFrame(int64_t tick) : tick(tick) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The cast keeps the low eight bits. With rows of 320, pixel 321 at tick 2 gets 1 + 3 + 2 = 6.
    pixels[i] = static_cast<uint8_t>((i % platform::FrameWidth) + (i / platform::FrameWidth) * 3 +
                                     static_cast<size_t>(tick));
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    // Modulo 64 keeps each channel in six bits, 0 to 63: i = 13 at tick 1 gives 72 % 64 = 8.
    colours[i] = static_cast<uint8_t>((i * 5 + static_cast<size_t>(tick) * 7) % 64);
  }
}

Picture SyntheticFrame::Expected(bool repeat_fifth_row) const {
  constexpr int32_t Width = platform::FrameWidth;
  Picture image{Width, platform::PictureShape{repeat_fifth_row, 1}.Height(), {}};
  for (int32_t y = 0; y < image.height; ++y) {
    // Six output rows show five source rows, the fifth twice: y = 4 and y = 5 both give row 4, y =
    // 6 gives row 5, and y = 239 gives row 199.
    const int32_t source_row = repeat_fifth_row ? (y / 6) * 5 + std::min(y % 6, 4) : y;
    for (int32_t x = 0; x < Width; ++x) {
      const size_t index = pixels[static_cast<size_t>(source_row) * Width + static_cast<size_t>(x)];
      image.colours.push_back(PackedColour(platform::EightBitLevel(colours[index * 3]),
                                           platform::EightBitLevel(colours[index * 3 + 1]),
                                           platform::EightBitLevel(colours[index * 3 + 2])));
    }
  }
  return image;
}

}  // namespace recording_test
