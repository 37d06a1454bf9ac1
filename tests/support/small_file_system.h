// SPDX-License-Identifier: MIT
// A tmpfs of its own for one test, unmounted with it: a disk that fills at a
// known size. Mounting needs root (CI has it); Mounted() says whether it worked.
#pragma once

#include <cstdint>
#include <string>

class SmallFileSystem {
 public:
  // Makes the folder path if need be and mounts a tmpfs of bytes there.
  SmallFileSystem(const std::string& path, int64_t bytes);
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem();
  bool Mounted() const { return mounted_; }

 private:
  const std::string path_;
  bool mounted_ = false;
};
