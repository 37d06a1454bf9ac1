// SPDX-License-Identifier: MIT
// A folder of its own for one test, and reading a file back whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A new, empty folder under the temporary directory, unique to this test even
// when several suites run at once; removed with everything in it.
class ScratchDirectory {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
