// SPDX-License-Identifier: MIT
#include "platform/terminal/kitty_renderer.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "platform/picture/indexed_rows.h"

namespace platform {

namespace {

// Deletes the image and frees its data; quietly, so no answer reaches the keys.
constexpr std::string_view DeleteImage = "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\";

// Fast rather than small: a frame of large flat areas compresses well at any level.
constexpr int CompressionLevel = 1;

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const uint8_t* data, size_t size, std::string& out) {
  size_t at = 0;
  for (; at + 3 <= size; at += 3) {
    const uint32_t word = (uint32_t{data[at]} << 16) | (uint32_t{data[at + 1]} << 8) | data[at + 2];
    out += Base64Digits[(word >> 18) & 63];
    out += Base64Digits[(word >> 12) & 63];
    out += Base64Digits[(word >> 6) & 63];
    out += Base64Digits[word & 63];
  }
  if (at < size) {
    const uint32_t word =
        (uint32_t{data[at]} << 16) | (at + 1 < size ? uint32_t{data[at + 1]} << 8 : 0);
    out += Base64Digits[(word >> 18) & 63];
    out += Base64Digits[(word >> 12) & 63];
    out += at + 1 < size ? Base64Digits[(word >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

void AppendKittyImage(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                      int32_t x_offset, int32_t y_offset, std::string& out) {
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()),
            CompressionLevel);
  std::string payload;
  AppendBase64(packed.data(), packed_size, payload);

  for (size_t at = 0; at < payload.size() || at == 0; at += KittyChunkBytes) {
    const bool more = at + KittyChunkBytes < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,i=";
      AppendNumber(KittyImageId, out);
      out += ",f=24,o=z,q=2,C=1,s=";
      AppendNumber(width, out);
      out += ",v=";
      AppendNumber(height, out);
      out += ",X=";
      AppendNumber(x_offset, out);
      out += ",Y=";
      AppendNumber(y_offset, out);
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, KittyChunkBytes);
    out += "\x1b\\";
  }
}

void KittyRenderer::Fit(const TextArea& area) {
  placement_ = PlacePicture(area);
  shown_.Forget();
}

void KittyRenderer::Render(const Frame& frame, std::string& out) {
  if (shown_.Update(frame, out).Empty()) {
    return;
  }

  const IndexedRows rows(placement_.scale, true);
  rgb_.resize(static_cast<size_t>(rows.Width()) * rows.Height() * 3);
  std::array<EightBitRgb, FrameColours> colours{};
  for (size_t index = 0; index < FrameColours; ++index) {
    colours[index] = EightBitColour(frame.colours, index);
  }
  auto at = rgb_.begin();
  rows.ForEachRow(frame.pixels, [&](std::span<const uint8_t> row) {
    for (const uint8_t index : row) {
      const EightBitRgb colour = colours[index];
      *at++ = colour.red;
      *at++ = colour.green;
      *at++ = colour.blue;
    }
  });
  const int32_t column = placement_.left / placement_.cell_width;
  const int32_t row = placement_.top / placement_.cell_height;
  AppendMoveTo(row, column, out);
  AppendKittyImage(rgb_, rows.Width(), rows.Height(), placement_.left % placement_.cell_width,
                   placement_.top % placement_.cell_height, out);
}

std::string_view KittyRenderer::LeaveSequence() const {
  return DeleteImage;
}

}  // namespace platform
