// SPDX-License-Identifier: MIT
#include "support/small_file_system.h"

#include <sys/mount.h>
#include <sys/stat.h>

// Mounts a tmpfs of limited size on a folder, and on destruction detaches it only if the mount had
// succeeded.
SmallFileSystem::SmallFileSystem(const std::string& path, int64_t bytes) : path_(path) {
  mkdir(path.c_str(), 0755);
  const std::string size = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) {
    umount2(path_.c_str(), MNT_DETACH);
  }
}
