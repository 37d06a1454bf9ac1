// SPDX-License-Identifier: MIT
#include "platform/record/files/staged_path.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"
#include "platform/record/files/staged_name.h"

namespace platform {

namespace {

constexpr int MostNamesBeside = 999;

// Read once before main, while no other thread can create a file under a
// umask of 0 in between.
const mode_t ProcessUmask = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}();

// The staged files under way, for AbandonStagedOutputs, which may run in a
// signal handler on any thread at any moment: plain slots of static storage,
// never destroyed, each of which the handler reads only while its state says
// its folder and name are whole. A name is listed before the file is created
// and taken off only after it is removed, so no moment leaves a staged file
// the handler does not know of.
enum EntryState : int { Free, Claimed, Listed };

struct StagedEntry {
  std::atomic<int> state{Free};
  int folder_fd = -1;
  std::array<char, NAME_MAX + 1> name{};
};

constexpr size_t MostStaged = 16;
std::array<StagedEntry, MostStaged> staged;

int ClaimEntry() {
  for (size_t i = 0; i < staged.size(); ++i) {
    int expected = Free;
    if (staged[i].state.compare_exchange_strong(expected, Claimed)) {
      return static_cast<int>(i);
    }
  }
  throw OutputError("--record: too many files under way at once");
}

void List(int entry, int folder_fd, const std::string& name) {
  StagedEntry& slot = staged[static_cast<size_t>(entry)];
  slot.folder_fd = folder_fd;
  const size_t size = std::min(name.size(), slot.name.size() - 1);
  std::memcpy(slot.name.data(), name.data(), size);
  slot.name[size] = '\0';
  slot.state.store(Listed);
}

void Unlist(int entry) {
  staged[static_cast<size_t>(entry)].state.store(Claimed);
}

void Release(int entry) {
  if (entry >= 0) {
    staged[static_cast<size_t>(entry)].state.store(Free);
  }
}

std::string RandomName() {
  std::array<unsigned char, StagedNameRandomBytes> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    ThrowCannotWrite("a staged file");
  }
  return StagedName(bytes);
}

// Whether the kernel lets us replace other users' files in a sticky folder.
bool MayReplaceAnyonesFile() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  if (syscall(SYS_capget, &header, data.data()) != 0) {
    return false;
  }
  return (data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

// Why the entry name in folder_fd cannot be replaced by a rename, or nothing
// when it can: only a regular file, or nothing, may be replaced (a link is
// not followed and not removed, and a FIFO or device is never opened), and in
// a sticky folder (/tmp) only a file of our own, unless the folder is ours.
std::string WhyNotReplaceable(int folder_fd, const std::string& name) {
  struct stat status {};
  if (name.empty()) {
    return std::strerror(EISDIR);
  }
  if (fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::string() : std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) {
    return std::strerror(EISDIR);
  }
  if (S_ISLNK(status.st_mode)) {
    return "a symbolic link is there";
  }
  if (!S_ISREG(status.st_mode)) {
    return "something other than a file is there";
  }
  struct stat folder {};
  if (fstat(folder_fd, &folder) != 0) {
    return std::strerror(errno);
  }
  const uid_t us = geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && status.st_uid != us && folder.st_uid != us &&
      !MayReplaceAnyonesFile()) {
    return "another user's file is there, in a folder where only its owner may replace it";
  }
  return {};
}

}  // namespace

StagedPath::StagedPath(int folder_fd, std::string target, const NameSource& names)
    : target_(std::move(target)) {
  const size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  leaf_ = target_.substr(folder_.size());
  folder_fd_ = folder_fd >= 0 ? fcntl(folder_fd, F_DUPFD_CLOEXEC, 0)
                              : open(folder_.empty() ? "." : folder_.c_str(),
                                     O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) {
    ThrowCannotWrite(target_);
  }
  try {
    if (const std::string why = WhyNotReplaceable(folder_fd_, leaf_); !why.empty()) {
      throw OutputError("--record: cannot write " + target_ + ": " + why);
    }
    entry_ = ClaimEntry();
    for (int attempt = 0; attempt < StagedNameAttempts && fd_ < 0; ++attempt) {
      temporary_ = names ? names() : RandomName();
      List(entry_, folder_fd_, temporary_);
      // Private while it is written; Commit gives it a new file's permissions.
      fd_ = openat(folder_fd_, temporary_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        const int error = errno;
        Unlist(entry_);
        errno = error;
        if (errno != EEXIST) {
          ThrowCannotWrite(target_);
        }
      }
    }
    if (fd_ < 0) {
      ThrowCannotWrite(target_);
    }
    AddFatalExitHook(AbandonStagedOutputs);
  } catch (...) {
    if (fd_ >= 0) {
      close(fd_);
      unlinkat(folder_fd_, temporary_.c_str(), 0);
    }
    Release(entry_);
    close(folder_fd_);
    throw;
  }
}

StagedPath::~StagedPath() {
  if (fd_ >= 0) {
    close(fd_);
  }
  if (!kept_) {
    unlinkat(folder_fd_, temporary_.c_str(), 0);
  }
  Release(entry_);
  close(folder_fd_);
}

std::FILE* StagedPath::NewStream() const {
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  std::FILE* const file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr && fd >= 0) {
    close(fd);
  }
  return file;
}

void AbandonStagedOutputs() {
  for (StagedEntry& entry : staged) {
    if (entry.state.load() == Listed) {
      unlinkat(entry.folder_fd, entry.name.data(), 0);
    }
  }
}

void StagedPath::Commit() {
  // Whatever came to the target while we recorded is looked at again.
  if (const std::string why = WhyNotReplaceable(folder_fd_, leaf_); !why.empty()) {
    KeepBeside(why);
  }
  if (renameat(folder_fd_, temporary_.c_str(), folder_fd_, leaf_.c_str()) != 0) {
    KeepBeside(std::strerror(errno));
  }
  kept_ = true;
  Unlist(entry_);
  Finish(target_);
}

void StagedPath::KeepBeside(const std::string& why) {
  const std::string line = "--record: cannot write " + target_ + ": " + why;
  const size_t dot = leaf_.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? leaf_.substr(0, dot) : leaf_;
  const std::string extension = has_extension ? leaf_.substr(dot) : std::string();
  for (int number = 1; number <= MostNamesBeside; ++number) {
    const std::string name = stem + "-" + std::to_string(number) + extension;
    // Neither way replaces anything that is there.
    bool moved =
        renameat2(folder_fd_, temporary_.c_str(), folder_fd_, name.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) {
      moved = linkat(folder_fd_, temporary_.c_str(), folder_fd_, name.c_str(), 0) == 0;
      if (moved) {
        unlinkat(folder_fd_, temporary_.c_str(), 0);
      }
    }
    if (moved) {
      kept_ = true;
      Unlist(entry_);
      Finish(folder_ + name);
      throw OutputError(line + "; the recording is kept as " + folder_ + name);
    }
    if (errno != EEXIST) {
      break;
    }
  }
  throw OutputError(line);
}

void StagedPath::Finish(const std::string& name) {
  const bool permitted = fchmod(fd_, 0666 & ~ProcessUmask) == 0;
  const int error = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!permitted || !closed) {
    errno = permitted ? errno : error;
    ThrowCannotWrite(name);
  }
}

int OpenFolder(const std::string& folder) {
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void CloseFolder(int folder_fd) {
  const int error = errno;
  close(folder_fd);
  errno = error;
}

bool CreateEmptyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd >= 0 && close(fd) == 0;
}

void RemoveFile(const std::string& path) {
  const int error = errno;
  unlink(path.c_str());
  errno = error;
}

void ThrowCannotWrite(const std::string& path) {
  throw OutputError("--record: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace platform
