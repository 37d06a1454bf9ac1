// SPDX-License-Identifier: MIT
#include "platform/window/frame_scaler.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A block is as many pixels as one 64-bit word of change flags tests.
constexpr int32_t BlockPixels = FrameScaler::BlockPixels;
constexpr int32_t RowBlocks = FrameScaler::SourceWidth / BlockPixels;
static_assert(RowBlocks <= 64);
constexpr uint64_t WholeRow = RowBlocks == 64 ? ~uint64_t{0} : (uint64_t{1} << RowBlocks) - 1;
// Runs of drawn blocks fewer than this apart are put as one area: another
// request costs the server more than the few pixels between.
constexpr int32_t JoinedGapBlocks = 4;

// The source index under the centre of picture pixel i of count.
int32_t SourceUnderCentre(int32_t i, int32_t count, int32_t source_count) {
  return static_cast<int32_t>((int64_t{2} * i + 1) * source_count / (int64_t{2} * count));
}

// With a repeat count known at compile time the inner loop unrolls.
template <int Repeats>
void ExpandUniform(const uint8_t* source, int32_t count, const FrameScaler::Colours& colours,
                   uint32_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t colour = colours[source[x]];
    for (int k = 0; k < Repeats; ++k) {
      *out++ = colour;
    }
  }
}

}  // namespace

FrameScaler::FrameScaler(int32_t width, int32_t height)
    : width_(width), height_(height), column_repeats_(SourceWidth, 0) {
  for (int32_t x = 0; x < width; ++x) {
    ++column_repeats_[SourceUnderCentre(x, width, SourceWidth)];
  }
  const bool uniform = std::all_of(column_repeats_.begin(), column_repeats_.end(),
                                   [&](uint16_t r) { return r == column_repeats_[0]; });
  uniform_repeats_ = uniform ? column_repeats_[0] : 0;
  for (int32_t x = 0; x < SourceWidth; ++x) {
    first_picture_columns_[x + 1] = first_picture_columns_[x] + column_repeats_[x];
  }
  first_picture_rows_.fill(height);
  for (int32_t y = height - 1; y >= 0; --y) {
    first_picture_rows_[SourceUnderCentre(y, height, SourceHeight)] = y;
  }
  // Source rows that no picture row shows start where the next one does.
  for (int32_t row = SourceHeight - 1; row >= 0; --row) {
    first_picture_rows_[row] = std::min(first_picture_rows_[row], first_picture_rows_[row + 1]);
  }
}

void FrameScaler::DrawRun(const uint8_t* source_row, int32_t first, int32_t end,
                          const Colours& colours, uint8_t* picture_row, int32_t repeated_rows,
                          int32_t pitch_bytes) const {
  const int32_t column = first_picture_columns_[first];
  const size_t bytes = static_cast<size_t>(first_picture_columns_[end] - column) * sizeof(uint32_t);
  uint8_t* const start = picture_row + static_cast<size_t>(column) * sizeof(uint32_t);
  auto* const out = reinterpret_cast<uint32_t*>(start);
  const uint8_t* const source = source_row + first;
  const int32_t count = end - first;
  switch (uniform_repeats_) {
    case 1:
      ExpandUniform<1>(source, count, colours, out);
      break;
    case 2:
      ExpandUniform<2>(source, count, colours, out);
      break;
    case 3:
      ExpandUniform<3>(source, count, colours, out);
      break;
    case 4:
      ExpandUniform<4>(source, count, colours, out);
      break;
    default: {
      uint32_t* next = out;
      for (int32_t x = first; x < end; ++x) {
        next = std::fill_n(next, column_repeats_[x], colours[source_row[x]]);
      }
    }
  }
  for (int32_t k = 1; k < repeated_rows; ++k) {
    std::memcpy(start + static_cast<ptrdiff_t>(k) * pitch_bytes, start, bytes);
  }
}

FrameScaler::SourceRows FrameScaler::Draw(Indices indices, const Colours& colours,
                                          const Shown* shown, uint8_t* pixels,
                                          int32_t pitch_bytes) const {
  SourceRows drawn{};
  std::array<uint8_t, SourceWidth> changed{};
  for (int32_t row = 0; row < SourceHeight; ++row) {
    const int32_t top = first_picture_rows_[row];
    const int32_t repeated_rows = first_picture_rows_[row + 1] - top;
    if (repeated_rows == 0) {
      continue;
    }
    const uint8_t* const now = indices.data() + row * SourceWidth;
    uint8_t* const picture_row = pixels + static_cast<ptrdiff_t>(top) * pitch_bytes;
    if (shown == nullptr) {
      DrawRun(now, 0, SourceWidth, colours, picture_row, repeated_rows, pitch_bytes);
      drawn[row] = WholeRow;
      continue;
    }
    const uint8_t* const before = shown->indices.data() + row * SourceWidth;
    if (shown->changed_colours == 0 && std::memcmp(now, before, SourceWidth) == 0) {
      continue;
    }
    // Branch-free on bytes, so that the compiler can vectorise it.
    if (shown->changed_colours == 0) {
      for (int32_t x = 0; x < SourceWidth; ++x) {
        changed[x] = static_cast<uint8_t>(now[x] != before[x]);
      }
    } else {
      const auto first_colour = static_cast<uint8_t>(shown->first_changed_colour);
      const auto last_offset = static_cast<uint8_t>(shown->changed_colours - 1);
      for (int32_t x = 0; x < SourceWidth; ++x) {
        const auto offset = static_cast<uint8_t>(now[x] - first_colour);
        changed[x] = static_cast<uint8_t>((now[x] != before[x]) | (offset <= last_offset));
      }
    }
    // Runs of blocks of eight pixels in which any pixel changed.
    const auto block_changed = [&](int32_t block) {
      uint64_t word = 0;
      std::memcpy(&word, changed.data() + block * BlockPixels, sizeof(word));
      return word != 0;
    };
    for (int32_t block = 0; block < RowBlocks;) {
      if (!block_changed(block)) {
        ++block;
        continue;
      }
      const int32_t first = block;
      while (block < RowBlocks && block_changed(block)) {
        ++block;
      }
      DrawRun(now, first * BlockPixels, block * BlockPixels, colours, picture_row, repeated_rows,
              pitch_bytes);
      drawn[row] |= (block - first == 64 ? ~uint64_t{0} : (uint64_t{1} << (block - first)) - 1)
                    << first;
    }
  }
  return drawn;
}

std::vector<FrameScaler::Band> FrameScaler::Bands(const SourceRows& rows) const {
  std::vector<Band> bands;
  for (int32_t row = 0; row < SourceHeight;) {
    if (rows[row] == 0) {
      ++row;
      continue;
    }
    const int32_t first = row;
    uint64_t blocks = 0;
    while (row < SourceHeight && rows[row] != 0) {
      blocks |= rows[row];
      ++row;
    }
    const int32_t top = first_picture_rows_[first];
    const int32_t bottom = first_picture_rows_[row];
    if (bottom == top) {
      continue;
    }
    for (int32_t block = 0; block < RowBlocks;) {
      if ((blocks >> block & 1) == 0) {
        ++block;
        continue;
      }
      const int32_t start = block;
      int32_t end = block;
      while (block < RowBlocks) {
        if ((blocks >> block & 1) != 0) {
          end = ++block;
        } else if (block - end + 1 >= JoinedGapBlocks) {
          break;
        } else {
          ++block;
        }
      }
      block = end;
      bands.push_back({top, bottom, first_picture_columns_[start * BlockPixels],
                       first_picture_columns_[end * BlockPixels]});
    }
  }
  return bands;
}

}  // namespace platform
