// SPDX-License-Identifier: MIT
#include "platform/record/staged_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"

namespace platform {

namespace {

// The outputs under way, for AbandonStagedOutputs.
std::vector<const StagedPath*>& Staged() {
  static std::vector<const StagedPath*> staged;
  return staged;
}

}  // namespace

StagedPath::StagedPath(std::string target)
    : target_(std::move(target)), temporary_(target_ + ".part") {
  const int fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    ThrowCannotWrite(target_);
  }
  close(fd);
  AddFatalExitHook(AbandonStagedOutputs);
  Staged().push_back(this);
}

StagedPath::~StagedPath() {
  std::erase(Staged(), this);
  if (!committed_) {
    std::remove(temporary_.c_str());
  }
}

void AbandonStagedOutputs() {
  for (const StagedPath* path : Staged()) {
    std::remove(path->Temporary().c_str());
  }
}

void StagedPath::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ThrowCannotWrite(target_);
  }
  committed_ = true;
}

void ThrowCannotWrite(const std::string& path) {
  throw OutputError("--record: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace platform
