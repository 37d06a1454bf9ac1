// SPDX-License-Identifier: MIT
#include "platform/record/gif/gif_lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using platform::CompressGifPixels;
using platform::LzwPixel;

// Decodes image data as a decoder that reads a sub-block only when it needs
// its bits, and stops once it has count pixels; it widens its codes as
// giflib does.
struct LazyDecoder {
  std::span<const uint8_t> data;
  size_t next_block = 1;  // the count byte of the sub-block not read yet
  size_t block_at = 0;
  size_t block_end = 0;
  uint64_t bits = 0;
  int bit_count = 0;

  std::optional<uint32_t> ReadCode(int width) {
    while (bit_count < width) {
      if (block_at == block_end) {
        if (next_block >= data.size() || data[next_block] == 0) {
          return std::nullopt;
        }
        block_at = next_block + 1;
        block_end = block_at + data[next_block];
        next_block = block_end;
        if (block_end > data.size()) {
          return std::nullopt;
        }
      }
      bits |= uint64_t{data[block_at++]} << bit_count;
      bit_count += 8;
    }
    const auto code = static_cast<uint32_t>(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;
    return code;
  }

  // The pixels, or nothing when the data breaks off or holds a code out of place.
  std::optional<std::vector<uint8_t>> Decode(size_t count) {
    const int min_code_size = data[0];
    const uint32_t clear = 1u << min_code_size;
    const uint32_t end = clear + 1;
    std::vector<std::vector<uint8_t>> strings;
    int width = 0;
    uint32_t running = 0;
    std::optional<uint32_t> previous;
    const auto reset = [&] {
      strings.assign(end + 1, {});
      for (uint32_t value = 0; value < clear; ++value) {
        strings[value] = {static_cast<uint8_t>(value)};
      }
      width = min_code_size + 1;
      running = end + 1;
      previous.reset();
    };
    reset();
    std::vector<uint8_t> pixels;
    while (pixels.size() < count) {
      const std::optional<uint32_t> code = ReadCode(width);
      if (!code || *code == end) {
        return std::nullopt;
      }
      if (*code == clear) {
        reset();
        continue;
      }
      if (running < 4097 && ++running > (1u << width) && width < 12) {
        ++width;
      }
      std::vector<uint8_t> string;
      if (*code < strings.size() && !strings[*code].empty()) {
        string = strings[*code];
      } else if (previous && *code == strings.size()) {
        string = strings[*previous];
        string.push_back(string.front());
      } else {
        return std::nullopt;
      }
      if (previous && strings.size() < 4096) {
        std::vector<uint8_t> added = strings[*previous];
        added.push_back(string.front());
        strings.push_back(std::move(added));
      }
      pixels.insert(pixels.end(), string.begin(), string.end());
      previous = code;
    }
    return pixels;
  }
};

struct LzwCase {
  std::string name;
  int min_code_size;
  size_t longest;    // pixel counts from 1 to this, each one compressed
  size_t step;       // between counts
  int kept_percent;  // of pixels that may also be written as the transparent index
  int runs;          // the longest run of one value
};

void PrintTo(const LzwCase& test, std::ostream* out) {
  *out << test.name;
}

class GifLzwTest : public testing::TestWithParam<LzwCase> {};

// A decoder that stops reading once it has every pixel must have read every
// sub-block by then: the codes that follow the last pixel share its
// sub-block, so nothing of the image is left to be taken for the next block.
// The pixels it reads are the ones given, each either its value or its other.
TEST_P(GifLzwTest, TheLastPixelSharesTheLastSubBlock) {
  const LzwCase& test = GetParam();
  std::mt19937 random(7);
  const uint32_t values = 1u << test.min_code_size;
  const uint8_t transparent = static_cast<uint8_t>(values - 1);
  for (size_t count = 1; count <= test.longest; count += test.step) {
    std::vector<LzwPixel> pixels;
    while (pixels.size() < count) {
      const auto value = static_cast<uint8_t>(random() % (values - 1));
      const bool kept = static_cast<int>(random() % 100) < test.kept_percent;
      const size_t run = std::min<size_t>(1 + random() % test.runs, count - pixels.size());
      pixels.insert(pixels.end(), run, LzwPixel{value, kept ? transparent : value});
    }
    const std::vector<uint8_t> data = CompressGifPixels(pixels, test.min_code_size);
    LazyDecoder decoder{data};
    const std::optional<std::vector<uint8_t>> decoded = decoder.Decode(count);
    ASSERT_TRUE(decoded.has_value()) << count << " pixels do not decode";
    ASSERT_EQ(decoded->size(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_TRUE((*decoded)[i] == pixels[i].value || (*decoded)[i] == pixels[i].or_value)
          << "pixel " << i << " of " << count << " is " << int{(*decoded)[i]};
    }
    ASSERT_EQ(decoder.next_block, data.size() - 1)
        << "with " << count << " pixels, " << data.size() - 1 - decoder.next_block
        << " bytes of sub-blocks follow the last pixel's";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GifLzwTest,
                         testing::Values(LzwCase{"TwoBitNoise", 2, 3000, 1, 0, 1},
                                         LzwCase{"EightBitNoise", 8, 3000, 1, 0, 1},
                                         LzwCase{"EightBitRunsWithKeptPixels", 8, 6000, 3, 40, 12},
                                         LzwCase{"FullTables", 8, 200'000, 9973, 20, 3}),
                         [](const testing::TestParamInfo<LzwCase>& info) {
                           return info.param.name;
                         });

}  // namespace
