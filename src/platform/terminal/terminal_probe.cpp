// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_probe.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/posix/write_all.h"
#include "platform/terminal/answer_filter.h"
#include "platform/terminal/shared_picture.h"

namespace platform {

namespace {

constexpr int64_t NsPerMs = 1'000'000;

}  // namespace

TerminalAbilities ProbeTerminal(int fd, Clock& clock, bool ask_pixels, std::string& input,
                                bool& asked) {
  const int64_t deadline_ns = clock.NowNs() + ProbeWaitNs;
  const size_t start = input.size();
  // A pixel that the terminal reads where it runs on this machine; it
  // removes the object then, and this does where it did not.
  constexpr std::array<uint8_t, 3> Pixel{};
  const std::string shared = SharePicture(Pixel).name;
  struct Removal {
    const std::string& name;
    ~Removal() {
      if (!name.empty()) {
        Unshare(name);
      }
    }
  } removal{shared};
  // The same time left, on the monotonic clock that WriteBefore counts by.
  asked = WriteBefore(fd, TerminalQueries(ask_pixels, shared) + std::string(StatusQuestion),
                      MonotonicNowNs() + (deadline_ns - clock.NowNs()));
  if (!asked) {
    return {};
  }
  std::array<char, 512> bytes{};
  while (!AttributesAnswered(std::string_view(input).substr(start))) {
    const int64_t left_ns = deadline_ns - clock.NowNs();
    if (left_ns <= 0) {
      break;
    }
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>((left_ns + NsPerMs - 1) / NsPerMs)) <= 0) {
      continue;
    }
    const ssize_t count = read(fd, bytes.data(), bytes.size());
    if (count > 0) {
      input.append(bytes.data(), static_cast<size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return ReadAnswers(std::string_view(input).substr(start));
}

}  // namespace platform
