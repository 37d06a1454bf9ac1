// SPDX-License-Identifier: MIT
#include "platform/record/webp/webp_frame.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/picture/colour_change.h"
#include "platform/platform_error.h"

namespace platform {

namespace {

// The encoder's own lossless effort: below it the file grows by 1 % (method 3)
// or far more (quality 50 or less, whose matches reach back only 64 rows and
// miss the mirrored half); above it encoding takes several times longer for
// half a percent.
constexpr int Method = 4;
constexpr float Quality = 75;
// Where about half a frame's area kept its colour, leaving those pixels
// transparent or showing them whole give much the same size, either one the
// smaller: there (a few percent of the area in a cycle) both are encoded and
// the smaller is kept.
constexpr double LeastKeptToTry = 0.45;
constexpr double MostKeptToTry = 0.6;
constexpr uint32_t Opaque = 0xFF000000;
constexpr uint32_t Transparent = 0;
constexpr size_t ChunkHeaderBytes = 8;
constexpr size_t FileHeaderBytes = 12;  // "RIFF", the size, "WEBP"

[[noreturn]] void Fail(const std::string& what) {
  throw PlatformError("--record: WebP: " + what);
}

uint32_t LittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

class EncodedFile {
 public:
  EncodedFile() { WebPMemoryWriterInit(&writer_); }
  EncodedFile(const EncodedFile&) = delete;
  EncodedFile& operator=(const EncodedFile&) = delete;
  ~EncodedFile() { WebPMemoryWriterClear(&writer_); }
  WebPMemoryWriter* Writer() { return &writer_; }

  // Whether the image holds transparent pixels, as a decoder reads its header.
  bool HasAlpha() const {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(writer_.mem, writer_.size, &features) != VP8_STATUS_OK) {
      Fail("the encoder wrote an image that cannot be read");
    }
    return features.has_alpha != 0;
  }

  // The chunks after the file header but the extended header, which an
  // animation has once for all its frames.
  std::vector<uint8_t> ImageChunks() const {
    std::vector<uint8_t> chunks;
    for (size_t at = FileHeaderBytes; at + ChunkHeaderBytes <= writer_.size;) {
      const uint8_t* chunk = writer_.mem + at;
      const size_t length = ChunkHeaderBytes + ((LittleEndian32(chunk + 4) + 1) & ~1u);
      if (at + length > writer_.size) {
        Fail("the encoder wrote a truncated image");
      }
      if (std::memcmp(chunk, "VP8X", 4) != 0) {
        chunks.insert(chunks.end(), chunk, chunk + length);
      }
      at += length;
    }
    return chunks;
  }

 private:
  WebPMemoryWriter writer_{};
};

// Where each pixel of a frame's area comes from in the frame buffer.
class AreaSource {
 public:
  AreaSource(const WebpFrame& frame, const IndexedRows& rows)
      : column_(static_cast<size_t>(frame.area.width)),
        row_(static_cast<size_t>(frame.area.height)) {
    for (int32_t x = 0; x < frame.area.width; ++x) {
      column_[static_cast<size_t>(x)] = (frame.area.left + x) / rows.Scale();
    }
    for (int32_t y = 0, out = 0; y < FrameHeight && out < frame.area.Bottom(); ++y) {
      for (int32_t copy = 0; copy < rows.Copies(y); ++copy, ++out) {
        if (out >= frame.area.top && out < frame.area.Bottom()) {
          row_[static_cast<size_t>(out - frame.area.top)] = y;
        }
      }
    }
  }

  // Fills picture, each pixel with colour_of(its frame-buffer pixel).
  template <typename ColourOf>
  void Fill(WebPPicture& picture, ColourOf colour_of) const {
    for (size_t y = 0; y < row_.size(); ++y) {
      uint32_t* out = picture.argb + static_cast<ptrdiff_t>(y) * picture.argb_stride;
      if (y > 0 && row_[y] == row_[y - 1]) {
        std::memcpy(out, out - picture.argb_stride, column_.size() * sizeof *out);
        continue;
      }
      const size_t row_start = static_cast<size_t>(row_[y]) * FrameWidth;
      for (size_t x = 0; x < column_.size(); ++x) {
        out[x] = colour_of(row_start + static_cast<size_t>(column_[x]));
      }
    }
  }

 private:
  std::vector<int32_t> column_;
  std::vector<int32_t> row_;
};

struct EncodedImage {
  std::vector<uint8_t> chunks;
  bool alpha = false;
};

// Encodes the frame's area, each pixel's colour from colour_of(its frame-buffer pixel).
template <typename ColourOf>
EncodedImage EncodeLossless(const WebpFrame& frame, const AreaSource& source, ColourOf colour_of) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    Fail("libwebp does not match its headers");
  }
  config.lossless = 1;
  config.method = Method;
  config.quality = Quality;
  picture.use_argb = 1;
  picture.width = frame.area.width;
  picture.height = frame.area.height;
  if (!WebPPictureAlloc(&picture)) {
    Fail("out of memory");
  }
  source.Fill(picture, colour_of);
  EncodedFile file;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = file.Writer();
  const bool encoded = WebPEncode(&config, &picture) != 0;
  const WebPEncodingError error = picture.error_code;
  WebPPictureFree(&picture);
  if (!encoded) {
    Fail("the encoder failed with error " + std::to_string(static_cast<int>(error)));
  }
  return {file.ImageChunks(), file.HasAlpha()};
}

// How many pixels in the area kept their colour.
int64_t KeptPixels(const ColourChange& change, const Rect& area) {
  int64_t kept = 0;
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    for (int32_t x = area.left; x < area.Right(); ++x) {
      kept += change.Changed(static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(x)) ? 0 : 1;
    }
  }
  return kept;
}

}  // namespace

WebpFrame EncodeWebpFrame(const StoredFrame* before, const StoredFrame& picture,
                          const IndexedRows& rows) {
  const ColourChange change(before != nullptr ? before->View() : picture.View(), picture.View());
  const Rect area = before != nullptr ? change.ChangedArea() : Rect{0, 0, FrameWidth, FrameHeight};
  WebpFrame frame;
  const auto keep = [&frame](EncodedImage&& image) {
    frame.image = std::move(image.chunks);
    frame.alpha = image.alpha;
  };
  if (area.Empty()) {
    frame = {{}, false, Rect{0, 0, 1, 1}, true};
    keep(EncodeLossless(frame, AreaSource(frame, rows), [](size_t) { return Transparent; }));
    return frame;
  }
  std::array<uint32_t, FrameColours> argb{};
  for (size_t i = 0; i < FrameColours; ++i) {
    const EightBitRgb colour = EightBitColour(picture.colours, i);
    argb[i] = Opaque | uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
  }
  frame.area.left = area.left * rows.Scale() & ~1;
  frame.area.top = rows.FirstRow(area.top) & ~1;
  frame.area.width = area.Right() * rows.Scale() - frame.area.left;
  frame.area.height = rows.FirstRow(area.Bottom()) - frame.area.top;
  const AreaSource source(frame, rows);
  const auto whole = [&](size_t pixel) { return argb[picture.pixels[pixel]]; };
  if (before == nullptr) {
    keep(EncodeLossless(frame, source, whole));
    return frame;
  }
  frame.blend = true;
  keep(EncodeLossless(frame, source, [&](size_t pixel) {
    return change.Changed(pixel) ? argb[picture.pixels[pixel]] : Transparent;
  }));
  const double kept =
      static_cast<double>(KeptPixels(change, area)) / static_cast<double>(area.width * area.height);
  if (kept >= LeastKeptToTry && kept < MostKeptToTry) {
    EncodedImage opaque = EncodeLossless(frame, source, whole);
    if (opaque.chunks.size() < frame.image.size()) {
      keep(std::move(opaque));
      frame.blend = false;
    }
  }
  return frame;
}

}  // namespace platform
