// SPDX-License-Identifier: MIT
#include "platform/terminal/picture_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/picture/colour_change.h"

namespace platform {

// Works out where a picture lies and which part of a frame must be sent, and writes the numbers
// and cursor moves that go with it. An unknown screen is cleared and takes the whole frame; a
// known one takes only the area whose colours changed, and the frame is stored for the next
// comparison.
PicturePlacement PlacePicture(const TextArea& area, PictureShape shape, int32_t reserved_bottom) {
  PicturePlacement placement;
  const int32_t height = area.pixel_height - reserved_bottom;
  placement.scale = std::min(shape.LargestScaleIn(area.pixel_width, height), MaxPictureScale);
  placement.left = std::max(0, (area.pixel_width - FrameWidth * placement.scale) / 2);
  placement.top = std::max(0, (height - shape.Height() * placement.scale) / 2);
  placement.cell_width = std::max(1, area.columns > 0 ? area.pixel_width / area.columns : 1);
  placement.cell_height = std::max(1, area.rows > 0 ? area.pixel_height / area.rows : 1);
  return placement;
}

ShownFrame::Change ShownFrame::Update(const Frame& frame, std::string& out) {
  Change change{{0, 0, FrameWidth, FrameHeight}, !known_};
  if (!known_) {
    out += ClearToBlack;
    known_ = true;
  } else {
    change.area = ColourChange(shown_.View(), frame).ChangedArea();
    if (change.Empty()) {
      return {};
    }
  }
  shown_.Store(frame);
  return change;
}

void AppendNumber(int64_t value, std::string& out) {
  // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
  // room.
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

// Takes cells counted from 0, while the terminal counts from 1: row 0, column 4 becomes ESC [ 1 ;
// 5 H.
void AppendMoveTo(int32_t row, int32_t column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row + 1, out);
  out += ';';
  AppendNumber(column + 1, out);
  out += 'H';
}

}  // namespace platform
