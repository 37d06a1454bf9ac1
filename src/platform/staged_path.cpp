/*
 * Names a temporary file beside the target, which Commit renames into place; until that succeeds
 * the target is untouched, and the destructor removes the temporary.
 */
#include "platform/staged_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_error.h"

namespace platform {

StagedPath::StagedPath(std::string target)
    : target_(std::move(target)), temporary_(target_ + ".part") {}

StagedPath::~StagedPath() {
  if (!committed_) {
    std::remove(temporary_.c_str());
  }
}

void StagedPath::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ThrowCannotWrite(target_);
  }
  committed_ = true;
}

// Reads errno, so call it before anything else can change that.
void ThrowCannotWrite(const std::string& path) {
  throw PlatformError("--record: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace platform
