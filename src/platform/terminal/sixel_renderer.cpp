// SPDX-License-Identifier: MIT
#include "platform/terminal/sixel_renderer.h"

#include <algorithm>
#include <array>

#include "platform/picture/indexed_rows.h"

namespace platform {

namespace {

constexpr int32_t BandRows = 6;
constexpr char ZeroSixel = '?';
// From this many equal sixels on, a repeat ("!count sixel") is shorter.
constexpr int32_t RepeatFrom = 4;

// The device control string: pixel aspect 1:1 (0), unset pixels kept (1).
constexpr std::string_view ImageStart = "\x1bP0;1;0q\"1;1;";
constexpr std::string_view ImageEnd = "\x1b\\";

void AppendRun(char sixel, int32_t count, std::string& out) {
  if (count >= RepeatFrom) {
    out += '!';
    AppendNumber(count, out);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

void AppendSixelImage(const SixelPicture& picture, std::vector<uint8_t>& bits, std::string& out) {
  const int32_t width = FrameWidth * picture.scale;
  const auto height = static_cast<int32_t>(picture.rows.size());
  const auto stride = static_cast<size_t>(width);
  bits.assign(FrameColours * stride, 0);

  // The registers the image uses, defined once at its start.
  std::array<bool, FrameColours> used{};
  for (const int32_t row : picture.rows) {
    if (row >= 0) {
      for (const uint8_t index :
           picture.pixels.subspan(static_cast<size_t>(row) * FrameWidth, FrameWidth)) {
        used[index] = true;
      }
    }
  }
  out += ImageStart;
  AppendNumber(picture.left_pad + width, out);
  out += ';';
  AppendNumber(height, out);
  for (size_t index = 0; index < FrameColours; ++index) {
    if (used[index]) {
      out += '#';
      AppendNumber(static_cast<int64_t>(index), out);
      out += ";2";
      for (size_t channel = 0; channel < 3; ++channel) {
        out += ';';
        AppendNumber(SixelPercent(picture.colours[index * 3 + channel]), out);
      }
    }
  }

  std::array<int32_t, FrameColours> first{};
  std::array<int32_t, FrameColours> last{};
  for (int32_t band = 0; band * BandRows < height; ++band) {
    first.fill(width);
    last.fill(-1);
    for (int32_t bit = 0; bit < BandRows && band * BandRows + bit < height; ++bit) {
      const int32_t row = picture.rows[static_cast<size_t>(band * BandRows + bit)];
      if (row < 0) {
        continue;
      }
      const auto source = picture.pixels.subspan(static_cast<size_t>(row) * FrameWidth, FrameWidth);
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t index = source[static_cast<size_t>(x / picture.scale)];
        bits[index * stride + static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << bit);
        first[index] = std::min(first[index], x);
        last[index] = std::max(last[index], x);
      }
    }
    if (band > 0) {
      out += '-';
    }
    bool first_colour = true;
    for (size_t index = 0; index < FrameColours; ++index) {
      if (last[index] < 0) {
        continue;
      }
      if (!first_colour) {
        out += '$';
      }
      first_colour = false;
      out += '#';
      AppendNumber(static_cast<int64_t>(index), out);
      AppendRun(ZeroSixel, picture.left_pad + first[index], out);
      uint8_t* const row_bits = &bits[index * stride];
      int32_t x = first[index];
      while (x <= last[index]) {
        const uint8_t value = row_bits[x];
        int32_t end = x + 1;
        while (end <= last[index] && row_bits[end] == value) {
          ++end;
        }
        AppendRun(static_cast<char>(ZeroSixel + value), end - x, out);
        std::fill(row_bits + x, row_bits + end, 0);
        x = end;
      }
    }
  }
  out += ImageEnd;
}

void SixelRenderer::Fit(const TextArea& area) {
  // The terminal moves the cursor to the text row below an image, whose
  // height it rounds up to whole bands: an image that reached into the last
  // row would scroll the screen. So that row, and a band's room above it,
  // stays free.
  const int32_t cell_height = area.rows > 0 ? area.pixel_height / area.rows : 0;
  placement_ = PlacePicture(area, cell_height + BandRows - 1);
  const IndexedRows rows(placement_.scale, true);
  picture_rows_.clear();
  for (int32_t y = 0; y < FrameHeight; ++y) {
    picture_rows_.insert(picture_rows_.end(), static_cast<size_t>(rows.Copies(y)), y);
  }
  shown_.Forget();
}

void SixelRenderer::Render(const Frame& frame, std::string& out) {
  const ShownFrame::Change changed = shown_.Update(frame, out);
  if (changed.Empty()) {
    return;
  }
  const int32_t first_row = changed.area.top;
  const int32_t last_row = changed.area.Bottom();

  // An image starts at the top of a cell: the picture rows from the cell
  // holding the first changed one, any above the picture left as they are.
  const IndexedRows rows(placement_.scale, true);
  const int32_t first_pixel = placement_.top + rows.FirstRow(first_row);
  const int32_t cell_row = first_pixel / placement_.cell_height;
  const int32_t image_top = cell_row * placement_.cell_height - placement_.top;
  const int32_t image_bottom = rows.FirstRow(last_row - 1) + rows.Copies(last_row - 1);
  image_rows_.clear();
  for (int32_t y = image_top; y < image_bottom; ++y) {
    image_rows_.push_back(y < 0 ? -1 : picture_rows_[static_cast<size_t>(y)]);
  }
  const int32_t cell_column = placement_.left / placement_.cell_width;
  AppendMoveTo(cell_row, cell_column, out);
  AppendSixelImage({frame.pixels, frame.colours, image_rows_, placement_.scale,
                    placement_.left - cell_column * placement_.cell_width},
                   bits_, out);
}

std::string_view SixelRenderer::LeaveSequence() const {
  return ClearToBlack;
}

}  // namespace platform
