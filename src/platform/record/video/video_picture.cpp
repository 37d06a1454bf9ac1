// SPDX-License-Identifier: MIT
#include "platform/record/video/video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Turns a frame's colour indices into an enlarged picture for video. Rgb and Yuv444 first convert
// the frame's colours into a table, so the colour arithmetic runs once per colour and not once per
// pixel, and FillPlane then looks each index up in it. Both write into the one buffer picture_,
// which the returned span views and Last hands out again, so a span holds only until the next
// conversion.
constexpr size_t Colours = FrameColours;

// BT.601 luma weights and the studio-range spans of luma and chroma.
constexpr double RedWeight = 0.299;
constexpr double GreenWeight = 0.587;
constexpr double BlueWeight = 0.114;
constexpr double LumaSpan = 219.0;
constexpr double ChromaSpan = 224.0;

// Clamped before the cast, as a rounded 256 would wrap to 0 in a uint8_t.
uint8_t Level(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Writes one plane of BytesPerPixel bytes per pixel, each index looked up in
// table: every pixel scale times across, every row scale times down.
template <size_t BytesPerPixel>
void FillPlane(const Frame& frame, std::span<const uint8_t> table, int32_t scale, uint8_t* out) {
  const size_t row_bytes = static_cast<size_t>(FrameWidth * scale) * BytesPerPixel;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    const uint8_t* indices = frame.pixels.data() + static_cast<size_t>(y) * FrameWidth;
    uint8_t* const row = out;
    if (scale == 1) {
      // The common case, kept free of the inner loop so that it runs at memory speed.
      for (int32_t x = 0; x < FrameWidth; ++x) {
        std::memcpy(out, table.data() + size_t{indices[x]} * BytesPerPixel, BytesPerPixel);
        out += BytesPerPixel;
      }
    } else {
      for (int32_t x = 0; x < FrameWidth; ++x) {
        const uint8_t* colour = table.data() + size_t{indices[x]} * BytesPerPixel;
        for (int32_t copy = 0; copy < scale; ++copy) {
          std::memcpy(out, colour, BytesPerPixel);
          out += BytesPerPixel;
        }
      }
    }
    // Starts at 1 because the row itself is already written: scale 3 adds two copies.
    for (int32_t copy = 1; copy < scale; ++copy) {
      std::memcpy(out, row, row_bytes);
      out += row_bytes;
    }
  }
}

}  // namespace

VideoPicture::VideoPicture(int32_t scale)
    : scale_(scale), width_(FrameWidth * scale), height_(FrameHeight * scale) {}

int64_t VideoPicture::TicksSkippedBefore(int64_t tick) {
  // Ticks 5 then 8 give 2, for 6 and 7. The first frame gives 0, as does a tick that repeats or
  // goes back.
  const int64_t skipped = last_tick_ >= 0 ? std::max<int64_t>(0, tick - last_tick_ - 1) : 0;
  last_tick_ = tick;
  return skipped;
}

std::span<const uint8_t> VideoPicture::Rgb(const Frame& frame) {
  std::array<uint8_t, Colours * 3> table{};
  // The colours' components go over in order, three bytes to a colour, which is the stride
  // FillPlane<3> reads.
  std::transform(frame.colours.begin(), frame.colours.end(), table.begin(), EightBitLevel);
  picture_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
  FillPlane<3>(frame, table, scale_, picture_.data());
  return picture_;
}

std::span<const uint8_t> VideoPicture::Yuv444(const Frame& frame) {
  std::array<std::array<uint8_t, Colours>, 3> tables{};
  for (size_t i = 0; i < Colours; ++i) {
    const EightBitRgb colour = EightBitColour(frame.colours, i);
    const double red = colour.red / 255.0;
    const double green = colour.green / 255.0;
    const double blue = colour.blue / 255.0;
    const double luma = RedWeight * red + GreenWeight * green + BlueWeight * blue;
    tables[0][i] = Level(16.0 + LumaSpan * luma);
    // The divisor brings the difference to -0.5..0.5: pure blue has luma 0.114, so 0.886 / 1.772 =
    // 0.5 and Cb is 128 + 112 = 240. Any grey gives 128.
    tables[1][i] = Level(128.0 + ChromaSpan * (blue - luma) / (2.0 * (1.0 - BlueWeight)));
    tables[2][i] = Level(128.0 + ChromaSpan * (red - luma) / (2.0 * (1.0 - RedWeight)));
  }
  const size_t plane_bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  picture_.resize(plane_bytes * 3);
  for (size_t plane = 0; plane < 3; ++plane) {
    FillPlane<1>(frame, tables[plane], scale_, picture_.data() + plane * plane_bytes);
  }
  return picture_;
}

}  // namespace platform
