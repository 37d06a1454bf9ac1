// SPDX-License-Identifier: MIT
#include "platform/terminal/shared_picture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/fatal_exit.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

// Hands bytes over as named shared memory objects and keeps their names in a ring of fixed slots,
// so that they can be removed at exit. Sharing first empties the slot at next, then makes an
// object under a new name and moves on. An empty first character marks a free slot. The longest
// name, with a ten-digit process id and a twenty-digit count, still fits.
constexpr size_t NameBytes = 48;

// The names made and not yet removed here, oldest at next: plain arrays,
// never destroyed, read by the fatal-exit hook.
std::array<std::array<char, NameBytes>, KeptSharedPictures> names{};
size_t next = 0;
uint64_t made = 0;

void RemoveAtOnce() {
  for (std::array<char, NameBytes>& name : names) {
    if (name[0] != '\0') {
      shm_unlink(name.data());
    }
  }
}

}  // namespace

SharedPicture SharePicture(std::span<const uint8_t> bytes) {
  // The display ends by exit(), past the renderer's destructor.
  static const bool registered = [] {
    AddFatalExitHook(RemoveAtOnce);
    return std::atexit(RemoveAtOnce) == 0;
  }();
  static_cast<void>(registered);
  SharedPicture shared;
  std::array<char, NameBytes>& slot = names[next];
  if (slot[0] != '\0') {
    // Unlinking succeeds only while the name still exists, which means that the terminal has not
    // removed the object yet.
    shared.lost_one = shm_unlink(slot.data()) == 0;
    slot[0] = '\0';
  }
  for (int attempt = 0; attempt < 8 && shared.name.empty(); ++attempt) {
    std::string name = "/vgaflow-";
    AppendNumber(getpid(), name);
    name += '-';
    AppendNumber(static_cast<int64_t>(made++), name);
    // The name is noted before the object exists, so an exit between the two steps still removes
    // it.
    std::memcpy(slot.data(), name.c_str(), name.size() + 1);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      slot[0] = '\0';
      // The name is taken. The count has already gone up, so the next attempt tries another name;
      // any other error gives up.
      if (errno == EEXIST) {
        continue;
      }
      break;
    }
    const bool written = WriteAll(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    close(fd);
    if (!written) {
      shm_unlink(name.c_str());
      slot[0] = '\0';
      break;
    }
    shared.name = std::move(name);
    // Moves on only after a success, so a failed call leaves its emptied slot for the next one.
    next = (next + 1) % names.size();
  }
  return shared;
}

void Unshare(const std::string& name) {
  for (std::array<char, NameBytes>& slot : names) {
    if (name == slot.data()) {
      slot[0] = '\0';
    }
  }
  shm_unlink(name.c_str());
}

void UnshareAll() {
  RemoveAtOnce();
  for (std::array<char, NameBytes>& slot : names) {
    slot[0] = '\0';
  }
}

}  // namespace platform
