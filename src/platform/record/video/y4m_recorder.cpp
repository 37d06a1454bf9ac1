// SPDX-License-Identifier: MIT
#include "platform/record/video/y4m_recorder.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

// Writes uncompressed YUV4MPEG2: the constructor puts down the header line, AddFrame appends a
// FRAME line and three full planes for each tick, and Finish commits the file.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Y4mRecorder::Y4mRecorder(std::string path, RefreshRate rate, PictureShape shape)
    : file_(std::move(path)), picture_(shape.ScaleOr(1)) {
  // The aspect of one pixel, which is the same at every scale since both directions are enlarged
  // alike.
  const std::string_view pixel_aspect = shape.four_three ? "5:6" : "1:1";
  const std::string header =
      "YUV4MPEG2 W" + std::to_string(picture_.Width()) + " H" + std::to_string(picture_.Height()) +
      " F" + std::to_string(rate.numerator) + ":" + std::to_string(rate.denominator) + " Ip A" +
      std::string(pixel_aspect) + " C444\n";
  file_.Write(Bytes(header));
}

void Y4mRecorder::AddFrame(const Frame& frame) {
  // Repeats go out first, since Yuv444 overwrites the buffer that Last views.
  for (int64_t skipped = picture_.TicksSkippedBefore(frame.tick); skipped > 0; --skipped) {
    WriteFrame(picture_.Last());
  }
  WriteFrame(picture_.Yuv444(frame));
}

void Y4mRecorder::WriteFrame(std::span<const uint8_t> picture) {
  file_.Write(Bytes("FRAME\n"));
  file_.Write(picture);
}

void Y4mRecorder::Finish() {
  file_.Commit();
}

}  // namespace platform
