// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;
constexpr int64_t NsPerMs = 1'000'000;

}  // namespace

void TerminalWriter::Flush() {
  while (!broken_ && pending_start_ < pending_.size()) {
    const ssize_t written =
        write(fd_, pending_.data() + pending_start_, pending_.size() - pending_start_);
    if (written > 0) {
      pending_start_ += static_cast<size_t>(written);
      allowance_bytes_ -= written;
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      broken_ = true;
    }
  }
  pending_.clear();
  pending_start_ = 0;
}

bool TerminalWriter::ReadyForFrame() {
  const int64_t now_ns = clock_.NowNs();
  if (last_ns_ >= 0) {
    const int64_t earned = (now_ns - last_ns_) * BudgetBytesPerSecond / NsPerSecond;
    allowance_bytes_ = std::min(BudgetBurstBytes, allowance_bytes_ + earned);
  }
  last_ns_ = now_ns;
  Flush();
  return !broken_ && pending_.empty() && allowance_bytes_ > 0;
}

void TerminalWriter::Send(std::string_view bytes) {
  if (broken_) {
    return;
  }
  pending_.append(bytes);
  Flush();
}

void TerminalWriter::Finish(int timeout_ms) {
  const int64_t deadline_ns = clock_.NowNs() + timeout_ms * NsPerMs;
  Flush();
  while (!broken_ && !pending_.empty()) {
    const int64_t left_ms = (deadline_ns - clock_.NowNs()) / NsPerMs;
    if (left_ms <= 0) {
      return;
    }
    pollfd writable{fd_, POLLOUT, 0};
    poll(&writable, 1, static_cast<int>(left_ms) + 1);
    Flush();
  }
}

}  // namespace platform
