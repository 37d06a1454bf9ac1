// SPDX-License-Identifier: MIT
#include "platform/record/files/output_file.h"

namespace platform {

namespace {

// Small writes gather here; whole video frames are larger and go straight to the file.
constexpr size_t BufferBytes = 64 * 1024;

}  // namespace

OutputFile::OutputFile(int folder_fd, std::string target)
    : path_(folder_fd, std::move(target)),
      buffer_(std::make_unique<char[]>(BufferBytes)),
      file_(path_.NewStream()) {
  if (!file_) {
    ThrowCannotWrite(path_.Target());
  }
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, BufferBytes);
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    ThrowCannotWrite(path_.Target());
  }
}

// After 100 bytes, WriteAt(4, ...) with 8 bytes replaces bytes 4 to 11, and the next Write goes on
// at 100.
void OutputFile::WriteAt(long offset, std::span<const uint8_t> bytes) {
  if (std::fseek(file_.get(), offset, SEEK_SET) != 0) {
    ThrowCannotWrite(path_.Target());
  }
  Write(bytes);
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) {
    ThrowCannotWrite(path_.Target());
  }
}

// Buffered bytes may fail only now, so flush, error flag and close are all checked before the
// rename. release() hands the stream over, so that Closer cannot close it a second time.
void OutputFile::Commit() {
  const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
  if (std::fclose(file_.release()) != 0 || !flushed) {
    ThrowCannotWrite(path_.Target());
  }
  path_.Commit();
}

}  // namespace platform
