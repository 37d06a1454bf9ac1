// SPDX-License-Identifier: MIT
#include "platform/record/output_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Small writes gather here; whole video frames are larger and go straight to the file.
constexpr size_t BufferBytes = 64 * 1024;

// A stream of its own on the staged file, which keeps its descriptor until it
// is committed.
std::FILE* OpenStream(int staged_fd) {
  const int fd = fcntl(staged_fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* const file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr && fd >= 0) {
    close(fd);
  }
  return file;
}

}  // namespace

OutputFile::OutputFile(int folder_fd, std::string target)
    : path_(folder_fd, std::move(target)),
      buffer_(std::make_unique<char[]>(BufferBytes)),
      file_(OpenStream(path_.Descriptor())) {
  if (!file_) {
    ThrowCannotWrite(path_.Target());
  }
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, BufferBytes);
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    ThrowCannotWrite(path_.Target());
  }
}

void OutputFile::WriteAt(long offset, std::span<const uint8_t> bytes) {
  if (std::fseek(file_.get(), offset, SEEK_SET) != 0) {
    ThrowCannotWrite(path_.Target());
  }
  Write(bytes);
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) {
    ThrowCannotWrite(path_.Target());
  }
}

void OutputFile::Commit() {
  const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
  if (std::fclose(file_.release()) != 0 || !flushed) {
    ThrowCannotWrite(path_.Target());
  }
  path_.Commit();
}

}  // namespace platform
