#include "platform/record/png_recorder.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/record/output_file.h"

namespace platform {

namespace {

[[noreturn]] void PngFailed(png_structp, png_const_charp message) {
  throw PlatformError(std::string("PNG: ") + message);
}

}  // namespace

void WriteIndexedPng(const std::string& path, const Frame& frame, bool repeat_fifth_row) {
  OutputFile file(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, nullptr);
  png_infop info = png_create_info_struct(png);
  try {
    png_init_io(png, file.Stream());
    const int height = RecordedHeight(repeat_fifth_row);
    png_set_IHDR(png, info, FrameWidth, static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
      const EightBitRgb colour = EightBitColour(frame.colours, i);
      palette[i] = {colour.red, colour.green, colour.blue};
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Fast settings: frames are many, and they compress well anyway.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int row = 0; row < FrameHeight; ++row) {
      const auto* pixels = frame.pixels.data() + static_cast<size_t>(row) * FrameWidth;
      png_write_row(png, pixels);
      if (repeat_fifth_row && row % 5 == 4) {
        png_write_row(png, pixels);
      }
    }
    png_write_end(png, nullptr);
  } catch (...) {
    // libpng reports a failed write only as "Write Error"; the stream keeps its cause.
    const int write_error = std::ferror(file.Stream()) ? errno : 0;
    png_destroy_write_struct(&png, &info);
    if (write_error != 0) {
      errno = write_error;
      ThrowCannotWrite(path);
    }
    throw;
  }
  png_destroy_write_struct(&png, &info);
  file.Commit();
}

PngRecorder::PngRecorder(std::string name, std::optional<NumberedName> numbered, Aspect aspect)
    : name_(std::move(name)),
      numbered_(std::move(numbered)),
      repeat_fifth_row_(aspect == Aspect::FourThree) {}

void PngRecorder::AddFrame(const Frame& frame) {
  if (numbered_) {
    WriteIndexedPng(numbered_->For(++frames_written_), frame, repeat_fifth_row_);
    return;
  }
  last_.Store(frame);
  has_frame_ = true;
}

void PngRecorder::Finish() {
  if (!numbered_ && has_frame_) {
    WriteIndexedPng(name_, last_.View(), repeat_fifth_row_);
  }
}

}  // namespace platform
