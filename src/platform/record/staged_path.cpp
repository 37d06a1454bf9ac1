// SPDX-License-Identifier: MIT
#include "platform/record/staged_path.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"

namespace platform {

namespace {

constexpr std::string_view StagedPrefix = ".vgaflow-";
constexpr std::string_view StagedSuffix = ".part";
constexpr std::string_view NameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t RandomLetters = 10;
constexpr int NameAttempts = 100;

// Read once before main, while no other thread can create a file under a
// umask of 0 in between.
const mode_t ProcessUmask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

// The outputs under way, for AbandonStagedOutputs. Never destroyed: a quit
// signal may arrive while exit() runs the static destructors.
std::vector<const StagedPath*>& Staged() {
  static auto& staged = *new std::vector<const StagedPath*>;
  return staged;
}

// The folder part of path, with its slash, or nothing for a name in the
// current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomName() {
  std::array<unsigned char, RandomLetters> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    ThrowCannotWrite("a staged file");
  }
  std::string name(StagedPrefix);
  for (const unsigned char byte : bytes) {
    name += NameLetters[byte % NameLetters.size()];
  }
  name += StagedSuffix;
  return name;
}

// Only a regular file, or nothing, may be replaced: a link is not followed and
// not removed, and a FIFO or device is never opened.
void RefuseOtherThanAFile(const std::string& target) {
  struct stat status {};
  if (lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      return;
    }
    ThrowCannotWrite(target);
  }
  if (S_ISREG(status.st_mode)) {
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    ThrowCannotWrite(target);
  }
  const char* const kind =
      S_ISLNK(status.st_mode) ? "a symbolic link is there" : "something other than a file is there";
  throw OutputError("--record: cannot write " + target + ": " + kind);
}

}  // namespace

StagedPath::StagedPath(std::string target) : target_(std::move(target)) {
  RefuseOtherThanAFile(target_);
  const std::string folder = FolderOf(target_);
  for (int attempt = 0; attempt < NameAttempts && fd_ < 0; ++attempt) {
    temporary_ = folder + RandomName();
    // Private while it is written; Commit gives it a new file's permissions.
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) {
      ThrowCannotWrite(target_);
    }
  }
  if (fd_ < 0) {
    ThrowCannotWrite(target_);
  }
  AddFatalExitHook(AbandonStagedOutputs);
  Staged().push_back(this);
}

StagedPath::~StagedPath() {
  std::erase(Staged(), this);
  if (fd_ >= 0) {
    close(fd_);
  }
  if (!committed_) {
    unlink(temporary_.c_str());
  }
}

void AbandonStagedOutputs() {
  for (const StagedPath* path : Staged()) {
    unlink(path->Temporary().c_str());
  }
}

void StagedPath::Commit() {
  const bool permitted = fchmod(fd_, 0666 & ~ProcessUmask) == 0;
  const int error = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!permitted || !closed) {
    errno = permitted ? errno : error;
    ThrowCannotWrite(target_);
  }
  // Whatever came to the target while we recorded is looked at again.
  RefuseOtherThanAFile(target_);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ThrowCannotWrite(target_);
  }
  committed_ = true;
}

void ThrowCannotWrite(const std::string& path) {
  throw OutputError("--record: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace platform
