// SPDX-License-Identifier: MIT
// What the encoder targets share: a run of screen frames made from the fuzz
// input, each drawn over the one before as the display does (palette entries
// changed, areas of the screen redrawn), and the picture a frame must decode to.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/picture/indexed_rows.h"
#include "platform/settings.h"

namespace fuzzing {

constexpr size_t MostFrames = 3;

// Reads the input a byte at a time; past its end every byte is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data, size) {}
  uint8_t Next() { return at_ < data_.size() ? data_[at_++] : 0; }
  bool Done() const { return at_ >= data_.size(); }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
};

// How the recording is made: its enlargement and rows, and the frames, at
// ticks a whole number of the recorder's frames apart.
struct FrameSequence {
  int32_t scale = 1;
  bool four_three = false;
  std::vector<platform::StoredFrame> frames;
};

// Each frame: a few palette entries set, then an area of the screen filled
// with one index, with indices from the input, or with a ramp of many indices.
inline FrameSequence MakeFrames(Bytes& in, int64_t ticks_per_frame) {
  FrameSequence sequence;
  const uint8_t setup = in.Next();
  // Enlarged pictures cost four times the work: one input in four.
  sequence.scale = setup % 4 == 3 ? 2 : 1;
  sequence.four_three = (setup & 4) != 0;
  platform::StoredFrame frame;
  for (size_t i = 0; i < frame.colours.size(); ++i) {
    frame.colours[i] = static_cast<uint8_t>(i * 7 % 64);
  }
  int64_t tick = 0;
  while (!in.Done() && sequence.frames.size() < MostFrames) {
    tick += ticks_per_frame * (1 + in.Next() % 3);
    frame.tick = tick;
    for (int changes = in.Next() % 8; changes > 0; --changes) {
      const size_t entry = in.Next();
      for (size_t channel = 0; channel < 3; ++channel) {
        frame.colours[entry * 3 + channel] = in.Next() & 63;
      }
    }
    const int32_t left = in.Next() * platform::FrameWidth / 256;
    const int32_t top = in.Next() * platform::FrameHeight / 256;
    const int32_t right = std::min(platform::FrameWidth, left + 1 + in.Next() * 2);
    const int32_t bottom = std::min(platform::FrameHeight, top + 1 + in.Next());
    const uint8_t fill = in.Next();
    const uint8_t value = in.Next();
    std::array<uint8_t, 16> pattern{};
    for (uint8_t& index : pattern) {
      index = in.Next();
    }
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        uint8_t& pixel = frame.pixels[static_cast<size_t>(y * platform::FrameWidth + x)];
        switch (fill % 3) {
          case 0:
            pixel = value;
            break;
          case 1:
            pixel = pattern[static_cast<size_t>(x + y * 3) % pattern.size()];
            break;
          default:
            pixel = static_cast<uint8_t>((x + y * (fill >> 2)) % (1 + value));
            break;
        }
      }
    }
    sequence.frames.push_back(frame);
  }
  return sequence;
}

// The picture a frame shows, enlarged as rows says, as eight-bit red, green,
// blue and, with four channels, an opaque alpha.
inline std::vector<uint8_t> Expected(const platform::StoredFrame& frame,
                                     const platform::IndexedRows& rows, size_t channels) {
  std::array<uint8_t, platform::FrameColours * 4> palette{};
  for (size_t i = 0; i < platform::FrameColours; ++i) {
    for (size_t channel = 0; channel < 3; ++channel) {
      palette[i * channels + channel] = platform::EightBitLevel(frame.colours[i * 3 + channel]);
    }
    if (channels == 4) {
      palette[i * 4 + 3] = 0xFF;
    }
  }
  std::vector<uint8_t> picture(static_cast<size_t>(rows.Width() * rows.Height()) * channels);
  uint8_t* out = picture.data();
  rows.ForEachRow(frame.pixels, [&](std::span<const uint8_t> row) {
    for (const uint8_t index : row) {
      std::memcpy(out, &palette[index * channels], channels);
      out += channels;
    }
  });
  return picture;
}

// A file in a folder of its own for the recorder to write, both removed
// when the run ends.
inline const std::string& ScratchFile(const char* name) {
  static std::string folder;
  static const std::string path = [name] {
    char pattern[] = "/tmp/vgaflow-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::abort();
    }
    folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder + "/" + name;
  }();
  return path;
}

// The whole of an encoder target: the frames the input makes, recorded by a
// Recording into a scratch file named name, which check(path, sequence) reads back.
template <typename Recording, typename Check>
int RecordAndCheck(const uint8_t* data, size_t size, int64_t ticks_per_frame, const char* name,
                   Check check) {
  Bytes in(data, size);
  const FrameSequence sequence = MakeFrames(in, ticks_per_frame);
  if (sequence.frames.empty()) {
    return 0;
  }
  const std::string& path = ScratchFile(name);
  {
    Recording recorder(path, platform::VgaRefreshRate,
                       platform::PictureShape{sequence.four_three, sequence.scale});
    for (const platform::StoredFrame& frame : sequence.frames) {
      recorder.AddFrame(frame.View());
    }
    recorder.Finish();
  }
  check(path, sequence);
  std::filesystem::remove(path);
  return 0;
}

}  // namespace fuzzing
