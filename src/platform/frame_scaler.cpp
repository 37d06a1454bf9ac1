/*
 * Fixes the mapping from picture to frame once per size: the constructor counts how often each
 * source column repeats and notes the source row of each picture row. Draw then only looks these
 * up, with no division per pixel.
 */
#include "platform/frame_scaler.h"

#include <cstring>

namespace platform {

namespace {

constexpr int32_t SourceWidth = 320;
constexpr int32_t SourceHeight = 200;

// The source index under the centre of picture pixel i of count.
int32_t SourceUnderCentre(int32_t i, int32_t count, int32_t source_count) {
  // The centre is (2i + 1) / (2 count) of the way across, which stays below source_count. For 3
  // columns, i = 1 gives 3 * 320 / 6 = 160. The product is formed in 64 bits.
  return static_cast<int32_t>((int64_t{2} * i + 1) * source_count / (int64_t{2} * count));
}

}  // namespace

FrameScaler::FrameScaler(int32_t width, int32_t height)
    : width_(width), height_(height), column_repeats_(SourceWidth, 0), source_rows_(height) {
  for (int32_t x = 0; x < width; ++x) {
    ++column_repeats_[SourceUnderCentre(x, width, SourceWidth)];
  }
  for (int32_t y = 0; y < height; ++y) {
    source_rows_[y] = static_cast<uint16_t>(SourceUnderCentre(y, height, SourceHeight));
  }
}

void FrameScaler::Draw(std::span<const uint8_t, 64000> indices,
                       const std::array<uint32_t, 256>& colours, uint8_t* pixels,
                       int32_t pitch_bytes) const {
  const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
  const uint8_t* previous_row = nullptr;
  int32_t previous_source_row = -1;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* const row = pixels + static_cast<ptrdiff_t>(y) * pitch_bytes;
    const int32_t source_row = source_rows_[y];
    // Equal source rows are adjacent, and the initial -1 matches none, so previous_row is set
    // before it is read.
    if (source_row == previous_source_row) {
      std::memcpy(row, previous_row, row_bytes);
    } else {
      const uint8_t* source = indices.data() + source_row * SourceWidth;
      uint32_t* out = reinterpret_cast<uint32_t*>(row);
      // The repeats add up to width_; a column with none still advances source.
      for (const uint16_t repeats : column_repeats_) {
        const uint32_t colour = colours[*source++];
        for (uint16_t k = 0; k < repeats; ++k) {
          *out++ = colour;
        }
      }
    }
    previous_row = row;
    previous_source_row = source_row;
  }
}

}  // namespace platform
