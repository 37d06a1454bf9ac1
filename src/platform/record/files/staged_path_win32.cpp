// SPDX-License-Identifier: MIT
// The staged output on Windows: CREATE_NEW makes a file that was not there
// (never a link's target), and MoveFileExW puts the complete file in place.
#include <windows.h>
// After windows.h, which defines its types.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"
#include "platform/record/files/staged_name.h"
#include "platform/record/files/staged_path.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

// The outputs under way, for AbandonStagedOutputs. Never destroyed: a crash
// or a second Ctrl+C may come while exit() runs the static destructors.
std::vector<const StagedPath*>& Staged() {
  static auto& staged = *new std::vector<const StagedPath*>;
  return staged;
}

// The few Windows errors a file name meets, as the C library names them, so
// that the line for them reads as it does elsewhere.
void SetErrnoFromWindows() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
}

std::string RandomName() {
  std::array<unsigned char, StagedNameRandomBytes> bytes{};
  if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    errno = EIO;
    ThrowCannotWrite("a staged file");
  }
  return StagedName(bytes);
}

// Only a regular file, or nothing, may be replaced: a link or junction is not
// followed and not removed, and a device is never opened.
void RefuseOtherThanAFile(const std::string& target) {
  const DWORD attributes = GetFileAttributesW(WideText(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return;
    }
    SetErrnoFromWindows();
    ThrowCannotWrite(target);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw OutputError("--record: cannot write " + target + ": a symbolic link is there");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    ThrowCannotWrite(target);
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    throw OutputError("--record: cannot write " + target +
                      ": something other than a file is there");
  }
}

}  // namespace

// Windows keeps a folder that is open from being moved or removed: the
// staged file, the rename and the clean-up stay in it while it is held.
StagedPath::StagedPath(int folder_fd, std::string target, const NameSource& names)
    : target_(std::move(target)) {
  const size_t separator = target_.find_last_of("/\\:");
  folder_ = separator == std::string::npos ? std::string() : target_.substr(0, separator + 1);
  leaf_ = target_.substr(folder_.size());
  if (folder_fd < 0) {
    folder_fd_ = OpenFolder(folder_.empty() ? "." : folder_);
    if (folder_fd_ < 0) {
      ThrowCannotWrite(target_);
    }
  }
  try {
    RefuseOtherThanAFile(target_);
    for (int attempt = 0; attempt < StagedNameAttempts && fd_ < 0; ++attempt) {
      temporary_ = names ? names() : RandomName();
      // Deleting is shared so that an abandoned file can go while it is still
      // open; reading and writing, so that ffmpeg.exe can open it by its name.
      HANDLE const handle =
          CreateFileW(WideText(Temporary()).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_EXISTS) {
          SetErrnoFromWindows();
          ThrowCannotWrite(target_);
        }
        continue;
      }
      fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd_ < 0) {
        CloseHandle(handle);
        DeleteFileW(WideText(Temporary()).c_str());
        ThrowCannotWrite(target_);
      }
    }
    if (fd_ < 0) {
      errno = EEXIST;
      ThrowCannotWrite(target_);
    }
    AddFatalExitHook(AbandonStagedOutputs);
    Staged().push_back(this);
  } catch (...) {
    if (folder_fd_ >= 0) {
      CloseFolder(folder_fd_);
    }
    throw;
  }
}

StagedPath::~StagedPath() {
  std::erase(Staged(), this);
  if (fd_ >= 0) {
    _close(fd_);
  }
  if (!kept_) {
    DeleteFileW(WideText(Temporary()).c_str());
  }
  if (folder_fd_ >= 0) {
    CloseFolder(folder_fd_);
  }
}

std::FILE* StagedPath::NewStream() const {
  const int fd = _dup(fd_);
  std::FILE* const file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (file == nullptr && fd >= 0) {
    _close(fd);
  }
  return file;
}

void AbandonStagedOutputs() {
  for (const StagedPath* path : Staged()) {
    DeleteFileW(WideText(path->Temporary()).c_str());
  }
}

void StagedPath::Commit() {
  const bool closed = _close(fd_) == 0;
  fd_ = -1;
  if (!closed) {
    ThrowCannotWrite(target_);
  }
  // Whatever came to the target while we recorded is looked at again.
  RefuseOtherThanAFile(target_);
  if (MoveFileExW(WideText(Temporary()).c_str(), WideText(target_).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    SetErrnoFromWindows();
    ThrowCannotWrite(target_);
  }
  kept_ = true;
}

int OpenFolder(const std::string& folder) {
  HANDLE const handle = CreateFileW(WideText(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (fd < 0) {
    CloseHandle(handle);
  }
  return fd;
}

void CloseFolder(int folder_fd) {
  const int error = errno;
  _close(folder_fd);
  errno = error;
}

bool CreateEmptyFile(const std::string& path) {
  HANDLE const handle = CreateFileW(WideText(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromWindows();
    return false;
  }
  return CloseHandle(handle) != 0;
}

void RemoveFile(const std::string& path) {
  const int error = errno;
  DeleteFileW(WideText(path).c_str());
  errno = error;
}

void ThrowCannotWrite(const std::string& path) {
  throw OutputError("--record: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace platform
