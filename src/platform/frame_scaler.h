// Scales the 320 x 200 frame to a picture of any size with sharp edges: each
// picture pixel shows the frame pixel under its centre.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class FrameScaler {
 public:
  // A picture of width x height pixels, each at least 1.
  FrameScaler(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Writes the frame's indices through colours (a 32-bit pixel value per
  // index) into pixels, whose rows lie pitch_bytes apart. Each source row is
  // expanded once and copied for the picture rows that repeat it.
  void Draw(std::span<const uint8_t, 64000> indices, const std::array<uint32_t, 256>& colours,
            uint8_t* pixels, int32_t pitch_bytes) const;

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint16_t> column_repeats_;  // picture columns per source column
  std::vector<uint16_t> source_rows_;     // the source row of each picture row
};

}  // namespace platform
