// SPDX-License-Identifier: MIT
#include "platform/record/png_recorder.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/record/files/output_file.h"
#include "platform/record/files/staged_path.h"

namespace platform {

namespace {

constexpr int LastSnapshotNumber = 999'999;

// libpng does not allow its error handler to return; the exception leads to the clean-up in
// WriteIndexedPng.
[[noreturn]] void PngFailed(png_structp, png_const_charp message) {
  throw PlatformError(std::string("PNG: ") + message);
}

}  // namespace

void WriteIndexedPng(OutputFile& file, const Frame& frame, const IndexedRows& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, nullptr);
  png_infop info = png_create_info_struct(png);
  try {
    png_init_io(png, file.Stream());
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.Width()),
                 static_cast<png_uint_32>(rows.Height()), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are written, so every eight-bit index in the pixels has a colour.
    std::array<png_color, 256> palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
      const EightBitRgb colour = EightBitColour(frame.colours, i);
      palette[i] = {colour.red, colour.green, colour.blue};
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Fast settings: frames are many, and they compress well anyway.
    png_set_compression_level(png, 1);
    // Filters predict a byte from its neighbours, which seldom helps when the bytes are palette
    // indices.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The rows must match the header set above: Height() of them, each Width() bytes long.
    rows.ForEachRow(frame.pixels,
                    [&](std::span<const uint8_t> row) { png_write_row(png, row.data()); });
    png_write_end(png, nullptr);
  } catch (...) {
    // libpng reports a failed write only as "Write Error"; the stream keeps its cause.
    const int write_error = std::ferror(file.Stream()) ? errno : 0;
    // errno was copied before this call because freeing memory may change it.
    png_destroy_write_struct(&png, &info);
    if (write_error != 0) {
      errno = write_error;
      ThrowCannotWrite(file.Target());
    }
    throw;
  }
  png_destroy_write_struct(&png, &info);
  // Reached only after the whole picture is written; any exception above leaves the target without
  // it.
  file.Commit();
}

std::string WriteSnapshot(const std::filesystem::path& folder, const Frame& frame) {
  for (int number = 1; number <= LastSnapshotNumber; ++number) {
    // Numbers are padded to at least four digits, so 7 gives vgaflow-0007.png and 10000 simply
    // grows to five. The longest name has 18 characters and fits.
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "vgaflow-%04d.png", number);
    std::string path = (folder / name.data()).string();
    // The empty file holds the name; the complete picture is renamed over it.
    const bool claimed = CreateEmptyFile(path);
    // Only a taken name moves on to the next number; another error would meet every number alike
    // and ends the search.
    if (!claimed && errno == EEXIST) {
      continue;
    }
    if (claimed) {
      try {
        OutputFile file(path);
        WriteIndexedPng(file, frame, IndexedRows({false, 1}));
        return path;
      } catch (const PlatformError&) {
        // Takes away the empty placeholder, so a failed snapshot does not use up its number.
        RemoveFile(path);
      }
    }
    throw PlatformError("cannot write " + path + ": " + std::strerror(errno));
  }
  throw PlatformError((folder / "vgaflow-NNNN.png").string() + ": no free number left");
}

PngRecorder::PngRecorder(std::string name, std::optional<NumberedName> numbered, PictureShape shape)
    : numbered_(std::move(numbered)), rows_({shape.four_three, shape.ScaleOr(1)}) {
  if (!numbered_) {
    last_file_.emplace(std::move(name));
    return;
  }
  const std::string first = numbered_->For(1);
  // A slash after the number makes the number part of a folder's name, so frames 1 and 2 lie in
  // different folders and no single one can be held open.
  if (numbered_->suffix.find('/') == std::string::npos) {
    const size_t slash = first.rfind('/');
    // For out/f1.png this is "out/", and for f1.png it is the current folder.
    const std::string folder = slash == std::string::npos ? "." : first.substr(0, slash + 1);
    folder_fd_ = OpenFolder(folder);
    if (folder_fd_ < 0) {
      ThrowCannotWrite(first);
    }
  }
  // Nothing is written before the first frame: a staged file made and removed
  // at once finds a name that cannot be written before the display starts.
  try {
    StagedPath(folder_fd_, first);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder is closed here.
    if (folder_fd_ >= 0) {
      CloseFolder(folder_fd_);
    }
    throw;
  }
}

PngRecorder::~PngRecorder() {
  if (folder_fd_ >= 0) {
    CloseFolder(folder_fd_);
  }
}

void PngRecorder::AddFrame(const Frame& frame) {
  if (numbered_) {
    // Counting before use makes the first frame number 1, the name the constructor tried. Each
    // file is committed by itself, so earlier frames remain if a later one fails.
    OutputFile file(folder_fd_, numbered_->For(++frames_written_));
    WriteIndexedPng(file, frame, rows_);
    return;
  }
  last_.Store(frame);
  has_frame_ = true;
}

void PngRecorder::Finish() {
  // Without a frame nothing is committed, and the staged file goes away with last_file_.
  if (!numbered_ && has_frame_) {
    WriteIndexedPng(*last_file_, last_.View(), rows_);
  }
}

}  // namespace platform
