// SPDX-License-Identifier: MIT
#include "platform/terminal/kitty_renderer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/picture/indexed_rows.h"
#include "platform/terminal/shared_picture.h"
#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

// Deletes the image and frees its data; quietly, so no answer reaches the keys.
constexpr std::string_view DeleteImage = "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\";

// Fast rather than small: a frame of large flat areas compresses well at any level.
constexpr int CompressionLevel = 1;

void AppendSize(int32_t width, int32_t height, std::string& out) {
  out += ",s=";
  AppendNumber(width, out);
  out += ",v=";
  AppendNumber(height, out);
}

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void AppendBase64(std::string_view bytes, std::string& out) {
  const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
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

std::string KittyShowKeys(int32_t width, int32_t height, int32_t x_offset, int32_t y_offset) {
  std::string keys = "a=T,i=";
  AppendNumber(KittyImageId, keys);
  keys += ",f=24,q=2,C=1";
  AppendSize(width, height, keys);
  keys += ",X=";
  AppendNumber(x_offset, keys);
  keys += ",Y=";
  AppendNumber(y_offset, keys);
  return keys;
}

std::string KittyEditKeys(int32_t left, int32_t top, int32_t width, int32_t height) {
  // r=1 edits the image's own (its first) frame, X=1 replaces its pixels.
  std::string keys = "a=f,r=1,i=";
  AppendNumber(KittyImageId, keys);
  keys += ",f=24,q=2,X=1,x=";
  AppendNumber(left, keys);
  keys += ",y=";
  AppendNumber(top, keys);
  AppendSize(width, height, keys);
  return keys;
}

void AppendKittyImage(std::string_view keys, std::span<const uint8_t> rgb, std::string& out) {
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()),
            CompressionLevel);
  std::string payload;
  AppendBase64({reinterpret_cast<const char*>(packed.data()), packed_size}, payload);

  for (size_t at = 0; at < payload.size() || at == 0; at += KittyChunkBytes) {
    const bool more = at + KittyChunkBytes < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ",o=z,";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, KittyChunkBytes);
    out += "\x1b\\";
  }
}

void AppendKittySharedImage(std::string_view keys, const std::string& name, size_t size,
                            std::string& out) {
  out += "\x1b_G";
  out += keys;
  out += ",t=s,S=";
  AppendNumber(static_cast<int64_t>(size), out);
  out += ';';
  AppendBase64(name, out);
  out += "\x1b\\";
}

KittyRenderer::~KittyRenderer() {
  if (shared_memory_) {
    UnshareAll();
  }
}

void KittyRenderer::Fit(const TextArea& area) {
  placement_ = PlacePicture(area, shape_);
  shown_.Forget();
}

void KittyRenderer::Render(const Frame& frame, std::string& out) {
  const ShownFrame::Change change = shown_.Update(frame, out);
  if (change.Empty()) {
    return;
  }

  // The changed area in the picture's pixels: each frame row's colours
  // looked up once, then copied to the rows that repeat it.
  const IndexedRows rows({shape_.four_three, placement_.scale});
  const int32_t scale = placement_.scale;
  const Rect& area = change.area;
  const int32_t top = rows.FirstRow(area.top);
  const int32_t bottom = rows.FirstRow(area.Bottom() - 1) + rows.Copies(area.Bottom() - 1);
  const auto row_bytes = static_cast<size_t>(area.width * scale) * 3;
  const size_t size = row_bytes * static_cast<size_t>(bottom - top);
  // Each pixel is stored as four bytes, the fourth overwritten by the next
  // pixel's: one spare byte at the end. Never shrunk, so never cleared anew.
  if (rgb_.size() < size + 1) {
    rgb_.resize(size + 1);
  }
  std::array<uint32_t, FrameColours> colours{};
  for (size_t index = 0; index < FrameColours; ++index) {
    const EightBitRgb colour = EightBitColour(frame.colours, index);
    const std::array<uint8_t, 4> bytes{colour.red, colour.green, colour.blue, 0};
    std::memcpy(&colours[index], bytes.data(), bytes.size());
  }
  uint8_t* at = rgb_.data();
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    uint8_t* const row_start = at;
    const auto source =
        frame.pixels.subspan(static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(area.left),
                             static_cast<size_t>(area.width));
    for (const uint8_t index : source) {
      for (int32_t copy = 0; copy < scale; ++copy) {
        std::memcpy(at, &colours[index], sizeof(uint32_t));
        at += 3;
      }
    }
    for (int32_t copy = 1; copy < rows.Copies(y); ++copy) {
      std::memcpy(at, row_start, row_bytes);
      at += row_bytes;
    }
  }
  const std::span<const uint8_t> rgb(rgb_.data(), size);

  if (change.cleared) {
    AppendMoveTo(placement_.top / placement_.cell_height, placement_.left / placement_.cell_width,
                 out);
    Send(KittyShowKeys(area.width * scale, bottom - top, placement_.left % placement_.cell_width,
                       placement_.top % placement_.cell_height),
         rgb, out);
  } else {
    Send(KittyEditKeys(area.left * scale, top, area.width * scale, bottom - top), rgb, out);
  }
}

void KittyRenderer::Send(std::string_view keys, std::span<const uint8_t> rgb, std::string& out) {
  if (shared_memory_) {
    const SharedPicture shared = SharePicture(rgb);
    if (shared.lost_one) {
      // What an unread object held never reached the screen: draw anew next time.
      shown_.Forget();
    }
    if (!shared.name.empty()) {
      AppendKittySharedImage(keys, shared.name, rgb.size(), out);
      return;
    }
  }
  AppendKittyImage(keys, rgb, out);
}

std::string_view KittyRenderer::LeaveSequence() const {
  return DeleteImage;
}

}  // namespace platform
