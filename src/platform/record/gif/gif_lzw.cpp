// SPDX-License-Identifier: MIT
#include "platform/record/gif/gif_lzw.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr int LongestCode = 12;
constexpr uint32_t LastCode = (1u << LongestCode) - 1;
constexpr size_t BlockBytes = 255;
// A full table is not cleared at once, as most encoders do, but checked every
// so many codes, and cleared once it matches this much worse than it did.
constexpr size_t CheckedCodes = 200;
constexpr double WorstRate = 0.75;

double PixelsPerCode(size_t pixels, size_t codes) {
  return static_cast<double>(pixels) / static_cast<double>(codes);
}

// The string table: a code for each string seen, found by the code of the
// string without its last pixel and that pixel.
class StringTable {
 public:
  void Clear() { keys_.fill(Empty); }
  // The code of prefix followed by value, or -1.
  int32_t Find(uint32_t prefix, uint8_t value) const {
    const uint32_t key = prefix << 8 | value;
    for (size_t slot = Hash(key);; slot = (slot + 1) & (Slots - 1)) {
      if (keys_[slot] == key) {
        return codes_[slot];
      }
      if (keys_[slot] == Empty) {
        return -1;
      }
    }
  }
  void Add(uint32_t prefix, uint8_t value, uint16_t code) {
    const uint32_t key = prefix << 8 | value;
    size_t slot = Hash(key);
    while (keys_[slot] != Empty) {
      slot = (slot + 1) & (Slots - 1);
    }
    keys_[slot] = key;
    codes_[slot] = code;
  }

 private:
  static constexpr size_t Slots = 8192;  // twice the codes, so probes stay short
  static constexpr uint32_t Empty = ~0u;
  static size_t Hash(uint32_t key) { return (key * 2654435761u >> 19) & (Slots - 1); }

  std::array<uint32_t, Slots> keys_{};
  std::array<uint16_t, Slots> codes_{};
};

// Codes packed least significant bit first, as GIF has them.
class CodeWriter {
 public:
  void Put(uint32_t code, int bits) {
    pending_ |= uint64_t{code} << pending_bits_;
    pending_bits_ += bits;
    while (pending_bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      pending_bits_ -= 8;
    }
  }
  size_t Bits() const { return bytes_.size() * 8 + static_cast<size_t>(pending_bits_); }
  std::vector<uint8_t> Finish() {
    if (pending_bits_ > 0) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
    }
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;
  int pending_bits_ = 0;
};

}  // namespace

std::vector<uint8_t> CompressGifPixels(std::span<const LzwPixel> pixels, int min_code_size) {
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;
  StringTable table;
  table.Clear();
  CodeWriter writer;
  int code_bits = min_code_size + 1;
  uint32_t last_added = end;
  writer.Put(clear, code_bits);
  uint32_t match = pixels.empty() ? 0 : pixels[0].value;
  // Where the table was last cleared, and the pixels and codes since the
  // table filled or was last checked, and how many pixels a code took
  // while the table was filling.
  size_t table_start = 0;
  size_t window_start = 0;
  size_t window_codes = 0;
  double full_table_rate = 0;
  for (size_t i = 1; i < pixels.size(); ++i) {
    const LzwPixel pixel = pixels[i];
    int32_t longer = table.Find(match, pixel.value);
    if (longer < 0 && pixel.or_value != pixel.value) {
      longer = table.Find(match, pixel.or_value);
    }
    if (longer >= 0) {
      match = static_cast<uint32_t>(longer);
      continue;
    }
    writer.Put(match, code_bits);
    ++window_codes;
    if (last_added < LastCode) {
      table.Add(match, pixel.value, static_cast<uint16_t>(++last_added));
      // The decoder widens its codes once the table has outgrown them.
      if (last_added >= (1u << code_bits) && code_bits < LongestCode) {
        ++code_bits;
      }
      if (last_added == LastCode) {
        full_table_rate = PixelsPerCode(i - table_start, window_codes);
        window_start = i;
        window_codes = 0;
      }
    } else if (window_codes == CheckedCodes) {
      // A full table is kept while it still matches as well as it did when it filled.
      if (PixelsPerCode(i - window_start, window_codes) < WorstRate * full_table_rate) {
        writer.Put(clear, code_bits);
        table.Clear();
        code_bits = min_code_size + 1;
        last_added = end;
        table_start = i;
      }
      window_start = i;
      window_codes = 0;
    }
    match = pixel.value;
  }
  size_t pixel_bits = 0;
  if (!pixels.empty()) {
    writer.Put(match, code_bits);
    pixel_bits = writer.Bits();
    // The decoder counts a string for this code too before it reads the next.
    if (last_added + 1 >= (1u << code_bits) && code_bits < LongestCode) {
      ++code_bits;
    }
  }
  // A clear code first, so that the end code is read at the starting width.
  writer.Put(clear, code_bits);
  writer.Put(end, min_code_size + 1);
  const std::vector<uint8_t> codes = writer.Finish();

  // A decoder may stop reading once it has every pixel, and take what is
  // left for the blocks that follow the image; so the last sub-block starts
  // no later than the byte holding the last pixel's code, and the codes after
  // it never make a sub-block of their own.
  const size_t last_start = std::min((codes.size() - 1) / BlockBytes * BlockBytes,
                                     pixel_bits > 0 ? (pixel_bits - 1) / 8 : codes.size());
  std::vector<uint8_t> data;
  data.reserve(codes.size() + codes.size() / BlockBytes + 4);
  data.push_back(static_cast<uint8_t>(min_code_size));
  const auto put_block = [&](size_t at, size_t length) {
    data.push_back(static_cast<uint8_t>(length));
    data.insert(data.end(), codes.begin() + static_cast<ptrdiff_t>(at),
                codes.begin() + static_cast<ptrdiff_t>(at + length));
  };
  for (size_t at = 0; at < last_start; at += BlockBytes) {
    put_block(at, std::min(BlockBytes, last_start - at));
  }
  put_block(last_start, codes.size() - last_start);
  data.push_back(0);
  return data;
}

}  // namespace platform
