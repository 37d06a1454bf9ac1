// SPDX-License-Identifier: MIT
#include "platform/terminal/indexed_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace platform {

namespace {

constexpr std::array<uint8_t, 8> Signature{137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
// The most bytes one stored deflate block holds.
constexpr size_t MaxStoredBytes = 65535;
// Fast rather than small: a frame of large flat areas compresses well at any level.
constexpr int CompressionLevel = 1;
// Deflate with a 32 kB window, no dictionary, fastest compression: the check
// bits make the pair a multiple of 31.
constexpr std::array<uint8_t, 2> ZlibHeader{0x78, 0x01};

void PutBig32(uint32_t value, uint8_t* at) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uLong Crc(uLong crc, const uint8_t* bytes, size_t size) {
  return crc32(crc, bytes, static_cast<uInt>(size));
}

// The bytes of a chunk besides its data: length, type and checksum.
constexpr size_t ChunkFrame = 12;

// Writes a chunk of type whose size bytes of data are already in place
// after its length and type, at `at`; returns the end of the chunk.
uint8_t* EndChunk(std::string_view type, size_t size, uint8_t* at) {
  PutBig32(static_cast<uint32_t>(size), at);
  std::memcpy(at + 4, type.data(), 4);
  PutBig32(static_cast<uint32_t>(Crc(0, at + 4, size + 4)), at + 8 + size);
  return at + ChunkFrame + size;
}

uint8_t* WriteChunk(std::string_view type, std::span<const uint8_t> data, uint8_t* at) {
  std::copy(data.begin(), data.end(), at + 8);
  return EndChunk(type, data.size(), at);
}

// The picture rows of the area.
struct PictureRows {
  int32_t top;
  int32_t height;
};

PictureRows RowsOf(const Rect& area, const IndexedRows& rows) {
  const int32_t top = rows.FirstRow(area.top);
  return {top, rows.FirstRow(area.Bottom() - 1) + rows.Copies(area.Bottom() - 1) - top};
}

// Each index scale times; for the usual scales with scale known here, so
// that a copy is a store and not a call.
template <int32_t Scale>
void Widen(std::span<const uint8_t> source, uint8_t* at) {
  for (const uint8_t index : source) {
    for (int32_t copy = 0; copy < Scale; ++copy) {
      at[copy] = index;
    }
    at += Scale;
  }
}

void Widen(std::span<const uint8_t> source, int32_t scale, uint8_t* at) {
  switch (scale) {
    case 1:
      std::copy(source.begin(), source.end(), at);
      break;
    case 2:
      Widen<2>(source, at);
      break;
    case 3:
      Widen<3>(source, at);
      break;
    case 4:
      Widen<4>(source, at);
      break;
    default:
      for (const uint8_t index : source) {
        at = std::fill_n(at, scale, index);
      }
  }
}

// The Adler-32 checksum of a scanline of source's indices each scale times
// after the filter byte, in one pass over source: its bytes' sum, and the
// sum of each byte times how many bytes from it on are left, plus the length.
uLong LineAdler(std::span<const uint8_t> source, int32_t scale) {
  constexpr uint64_t Modulus = 65521;
  uint64_t sum = 0;
  uint64_t weighted = 0;  // each index times its place in source
  for (size_t i = 0; i < source.size(); ++i) {
    sum += source[i];
    weighted += i * source[i];
  }
  const auto k = static_cast<uint64_t>(scale);
  const uint64_t width = source.size();
  // Index i's copies stand k * (width - i) - c bytes before the end, for c
  // from 0 to k - 1.
  const uint64_t low = 1 + k * sum;
  const uint64_t high = 1 + k * width + sum * (k * k * width - k * (k - 1) / 2) - k * k * weighted;
  return static_cast<uLong>((high % Modulus) << 16 | (low % Modulus));
}

// Frame row y of the area as a scanline of the enlarged picture at `at`: no
// filter, then the indices.
std::span<const uint8_t> RowOf(FramePixels pixels, int32_t y, const Rect& area) {
  return pixels.subspan(static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(area.left),
                        static_cast<size_t>(area.width));
}

void WriteLine(std::span<const uint8_t> source, int32_t scale, uint8_t* at) {
  at[0] = 0;
  Widen(source, scale, at + 1);
}

}  // namespace

std::span<const uint8_t> IndexedPngEncoder::Encode(const Frame& frame, const Rect& area,
                                                   const IndexedRows& rows, PngPacking packing) {
  const size_t width = static_cast<size_t>(area.width) * static_cast<size_t>(rows.Scale());
  const auto height = static_cast<size_t>(RowsOf(area, rows).height);
  const size_t line = width + 1;
  const bool stored = packing == PngPacking::Stored && line <= MaxStoredBytes;
  size_t data_bytes = 0;
  if (stored) {
    const size_t lines_per_block = MaxStoredBytes / line;
    const size_t blocks = (height + lines_per_block - 1) / lines_per_block;
    data_bytes = ZlibHeader.size() + blocks * 5 + height * line + 4;
  } else {
    data_bytes = compressBound(static_cast<uLong>(height * line));
  }
  constexpr size_t PaletteBytes = FrameColours * 3;
  const size_t most = Signature.size() + (ChunkFrame + 13) + (ChunkFrame + PaletteBytes) +
                      (ChunkFrame + data_bytes) + ChunkFrame;
  // Never shrunk, so never cleared anew: every byte used is written.
  if (png_.size() < most) {
    png_.resize(most);
  }
  uint8_t* at = std::copy(Signature.begin(), Signature.end(), png_.data());
  std::array<uint8_t, 13> header{};
  PutBig32(static_cast<uint32_t>(width), &header[0]);
  PutBig32(static_cast<uint32_t>(height), &header[4]);
  header[8] = 8;  // bits per index
  header[9] = 3;  // indexed colour
  at = WriteChunk("IHDR", header, at);
  std::array<uint8_t, PaletteBytes> palette{};
  for (size_t index = 0; index < FrameColours; ++index) {
    const EightBitRgb colour = EightBitColour(frame.colours, index);
    palette[index * 3] = colour.red;
    palette[index * 3 + 1] = colour.green;
    palette[index * 3 + 2] = colour.blue;
  }
  at = WriteChunk("PLTE", palette, at);
  at = stored ? WriteStoredData(frame, area, rows, at) : WriteCompressedData(frame, area, rows, at);
  at = WriteChunk("IEND", {}, at);
  return {png_.data(), static_cast<size_t>(at - png_.data())};
}

// Stored blocks of whole lines. A frame row's line is checked once: its
// copies join the checksums by combining, which costs no pass over them.
uint8_t* IndexedPngEncoder::WriteStoredData(const Frame& frame, const Rect& area,
                                            const IndexedRows& rows, uint8_t* chunk) {
  const int32_t scale = rows.Scale();
  const size_t line = static_cast<size_t>(area.width * scale) + 1;
  auto lines_left = static_cast<size_t>(RowsOf(area, rows).height);
  const size_t lines_per_block = MaxStoredBytes / line;
  uint8_t* const data = chunk + 8;
  uint8_t* at = std::copy(ZlibHeader.begin(), ZlibHeader.end(), data);
  std::copy_n(std::string_view("IDAT").begin(), 4, chunk + 4);
  uLong crc = Crc(0, chunk + 4, 4 + ZlibHeader.size());
  uLong adler = adler32(0, nullptr, 0);
  const uLong line_crc_op = crc32_combine_gen(static_cast<z_off_t>(line));
  size_t block_lines_left = 0;
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    const uint8_t* first = nullptr;
    uLong line_crc = 0;
    uLong line_adler = 0;
    for (int32_t copy = 0; copy < rows.Copies(y); ++copy) {
      if (block_lines_left == 0) {
        block_lines_left = std::min(lines_per_block, lines_left);
        const size_t bytes = block_lines_left * line;
        at[0] = block_lines_left == lines_left ? 1 : 0;  // the last block
        at[1] = static_cast<uint8_t>(bytes);
        at[2] = static_cast<uint8_t>(bytes >> 8);
        at[3] = static_cast<uint8_t>(~bytes);
        at[4] = static_cast<uint8_t>(~bytes >> 8);
        crc = Crc(crc, at, 5);
        at += 5;
      }
      if (first == nullptr) {
        const std::span<const uint8_t> source = RowOf(frame.pixels, y, area);
        WriteLine(source, scale, at);
        first = at;
        line_crc = Crc(0, at, line);
        line_adler = LineAdler(source, scale);
      } else {
        std::memcpy(at, first, line);
      }
      crc = crc32_combine_op(crc, line_crc, line_crc_op);
      adler = adler32_combine(adler, line_adler, static_cast<z_off_t>(line));
      at += line;
      --block_lines_left;
      --lines_left;
    }
  }
  PutBig32(static_cast<uint32_t>(adler), at);
  crc = Crc(crc, at, 4);
  at += 4;
  PutBig32(static_cast<uint32_t>(at - data), chunk);
  PutBig32(static_cast<uint32_t>(crc), at);
  return at + 4;
}

uint8_t* IndexedPngEncoder::WriteCompressedData(const Frame& frame, const Rect& area,
                                                const IndexedRows& rows, uint8_t* chunk) {
  const int32_t scale = rows.Scale();
  const size_t line = static_cast<size_t>(area.width * scale) + 1;
  const size_t size = static_cast<size_t>(RowsOf(area, rows).height) * line;
  if (lines_.size() < size) {
    lines_.resize(size);
  }
  uint8_t* at = lines_.data();
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    WriteLine(RowOf(frame.pixels, y, area), scale, at);
    for (int32_t copy = 1; copy < rows.Copies(y); ++copy) {
      std::memcpy(at + line, at, line);
      at += line;
    }
    at += line;
  }
  uLongf packed_size = compressBound(static_cast<uLong>(size));
  if (compress2(chunk + 8, &packed_size, lines_.data(), static_cast<uLong>(size),
                CompressionLevel) != Z_OK) {
    throw std::bad_alloc();
  }
  return EndChunk("IDAT", packed_size, chunk);
}

}  // namespace platform
