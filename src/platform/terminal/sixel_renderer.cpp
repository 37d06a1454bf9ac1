// SPDX-License-Identifier: MIT
#include "platform/terminal/sixel_renderer.h"

#include <algorithm>
#include <array>

#include "platform/picture/indexed_rows.h"
#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

constexpr int32_t BandRows = 6;
constexpr char ZeroSixel = '?';
// From this many equal sixels on, a repeat ("!count sixel") is shorter.
constexpr int32_t RepeatFrom = 4;

// The device control string: pixel aspect 1:1 (0), unset pixels kept (1).
constexpr std::string_view ImageStart = "\x1bP0;1;0q\"1;1;";
constexpr std::string_view ImageEnd = "\x1b\\";
constexpr std::string_view ImagesAtTheCursor = "\x1b[?80l";
constexpr std::string_view ImagesAtTheTopLeft = "\x1b[?80h";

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

void AppendSixelImage(const SixelPicture& picture, SixelScratch& scratch, std::string& out) {
  const int32_t columns = picture.right - picture.left;
  const int32_t scale = picture.scale;
  const auto height = static_cast<int32_t>(picture.rows.size());

  // The registers the image uses, defined once at its start.
  std::array<bool, FrameColours> used{};
  for (const int32_t row : picture.rows) {
    if (row >= 0) {
      for (const uint8_t index : picture.pixels.subspan(
               static_cast<size_t>(row) * FrameWidth + static_cast<size_t>(picture.left),
               static_cast<size_t>(columns))) {
        used[index] = true;
      }
    }
  }
  out += ImageStart;
  AppendNumber(picture.left_pad + columns * scale, out);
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

  // A band is read column by column, once: each column's (at most six)
  // colours extend their runs, and a colour's bytes are its runs in turn.
  auto& runs = scratch.runs;
  auto& bands = scratch.bands;
  const auto end_run = [&](size_t index) {
    AppendRun(static_cast<char>(ZeroSixel + runs[index].bits), runs[index].count * scale,
              bands[index]);
  };
  std::array<const uint8_t*, BandRows> sources{};
  for (int32_t band = 0; band * BandRows < height; ++band) {
    int32_t band_rows = 0;
    for (int32_t bit = 0; bit < BandRows && band * BandRows + bit < height; ++bit) {
      const int32_t row = picture.rows[static_cast<size_t>(band * BandRows + bit)];
      sources[static_cast<size_t>(bit)] =
          row < 0 ? nullptr : &picture.pixels[static_cast<size_t>(row) * FrameWidth];
      band_rows = bit + 1;
    }
    for (int32_t x = 0; x < columns; ++x) {
      const auto column = static_cast<size_t>(picture.left + x);
      std::array<uint8_t, BandRows> indices{};
      std::array<uint8_t, BandRows> bits{};
      int32_t found = 0;
      for (int32_t bit = 0; bit < band_rows; ++bit) {
        const uint8_t* const source = sources[static_cast<size_t>(bit)];
        if (source == nullptr) {
          continue;
        }
        const uint8_t index = source[column];
        int32_t at = 0;
        while (at < found && indices[static_cast<size_t>(at)] != index) {
          ++at;
        }
        if (at == found) {
          indices[static_cast<size_t>(found++)] = index;
        }
        bits[static_cast<size_t>(at)] |= static_cast<uint8_t>(1u << bit);
      }
      for (int32_t i = 0; i < found; ++i) {
        const size_t index = indices[static_cast<size_t>(i)];
        SixelScratch::Run& run = runs[index];
        const uint8_t value = bits[static_cast<size_t>(i)];
        if (run.count == 0) {
          AppendRun(ZeroSixel, picture.left_pad + x * scale, bands[index]);
        } else if (run.bits == value && run.start + run.count == x) {
          ++run.count;
          continue;
        } else {
          end_run(index);
          AppendRun(ZeroSixel, (x - run.start - run.count) * scale, bands[index]);
        }
        run = {x, 1, value};
      }
    }
    if (band > 0) {
      out += '-';
    }
    bool first_colour = true;
    for (size_t index = 0; index < FrameColours; ++index) {
      if (runs[index].count == 0) {
        continue;
      }
      end_run(index);
      runs[index].count = 0;
      if (!first_colour) {
        out += '$';
      }
      first_colour = false;
      out += '#';
      AppendNumber(static_cast<int64_t>(index), out);
      out += bands[index];
      bands[index].clear();
    }
  }
  out += ImageEnd;
}

SixelRenderer::SixelRenderer(PictureShape shape, bool display_mode_set)
    : shape_(shape), leave_(ClearToBlack) {
  if (display_mode_set) {
    leave_ += ImagesAtTheTopLeft;
  }
}

void SixelRenderer::Fit(const TextArea& area) {
  // The terminal moves the cursor to the text row below an image, whose
  // height it rounds up to whole bands: an image that reached into the last
  // row would scroll the screen. So that row, and a band's room above it,
  // stays free.
  const int32_t cell_height = area.rows > 0 ? area.pixel_height / area.rows : 0;
  placement_ = PlacePicture(area, shape_, cell_height + BandRows - 1);
  const IndexedRows rows({shape_.four_three, placement_.scale});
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
  if (changed.cleared) {
    out += ImagesAtTheCursor;
  }
  const int32_t first_row = changed.area.top;
  const int32_t last_row = changed.area.Bottom();

  // An image starts at the top of a cell: the picture rows from the cell
  // holding the first changed one, any above the picture left as they are.
  const IndexedRows rows({shape_.four_three, placement_.scale});
  const int32_t first_pixel = placement_.top + rows.FirstRow(first_row);
  const int32_t cell_row = first_pixel / placement_.cell_height;
  const int32_t image_top = cell_row * placement_.cell_height - placement_.top;
  const int32_t image_bottom = rows.FirstRow(last_row - 1) + rows.Copies(last_row - 1);
  image_rows_.clear();
  for (int32_t y = image_top; y < image_bottom; ++y) {
    image_rows_.push_back(y < 0 ? -1 : picture_rows_[static_cast<size_t>(y)]);
  }
  // And at the left of a cell: from the one holding the first changed column.
  const int32_t first_column = placement_.left + changed.area.left * placement_.scale;
  const int32_t cell_column = first_column / placement_.cell_width;
  AppendMoveTo(cell_row, cell_column, out);
  AppendSixelImage(
      {frame.pixels, frame.colours, image_rows_, placement_.scale,
       first_column - cell_column * placement_.cell_width, changed.area.left, changed.area.Right()},
      scratch_, out);
}

std::string_view SixelRenderer::LeaveSequence() const {
  return leave_;
}

}  // namespace platform
