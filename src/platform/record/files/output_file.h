// SPDX-License-Identifier: MIT
// A file that a recorder writes itself, under a staged name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/record/files/staged_path.h"

namespace platform {

class OutputFile {
 public:
  // Creates the staged file; throws PlatformError when it cannot.
  explicit OutputFile(std::string target) : OutputFile(-1, std::move(target)) {}
  // The same in a folder already held open (StagedPath).
  OutputFile(int folder_fd, std::string target);

  // Throws PlatformError when the bytes cannot be written (a full disk, say).
  void Write(std::span<const uint8_t> bytes);
  // Writes over bytes already written, offset from the start of the file,
  // and goes on at the end; throws PlatformError.
  void WriteAt(long offset, std::span<const uint8_t> bytes);
  // Flushes and closes the file, then gives it its final name; throws PlatformError.
  void Commit();
  std::FILE* Stream() const { return file_.get(); }
  const std::string& Target() const { return path_.Target(); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  StagedPath path_;
  std::unique_ptr<char[]> buffer_;  // outlives file_, which flushes into it when closed
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace platform
