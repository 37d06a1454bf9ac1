// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace platform {

namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;
constexpr int64_t NsPerMs = 1'000'000;

// A device status report: "are you well?", answered with ESC [ 0 n.
constexpr std::string_view Question = "\x1b[5n";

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

void TerminalWriter::Receive() {
  std::array<char, 4096> bytes{};
  for (;;) {
    const ssize_t count = read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      const int64_t now_ns = clock_.NowNs();
      const int answers =
          answers_.Take(std::string_view(bytes.data(), static_cast<size_t>(count)), now_ns, input_);
      for (int i = 0; i < answers && unanswered_ > 0; ++i) {
        answered_ = true;
        round_trip_ns_ = std::max<int64_t>(1, now_ns - asked_ns_[0]);
        link_bytes_per_second_ =
            static_cast<int64_t>(asked_bytes_[0]) * NsPerSecond / round_trip_ns_;
        std::shift_left(asked_ns_.begin(), asked_ns_.end(), 1);
        std::shift_left(asked_bytes_.begin(), asked_bytes_.end(), 1);
        --unanswered_;
      }
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // In raw mode with VMIN 1, end of file means the terminal hung up.
    if (count == 0 || errno != EAGAIN) {
      broken_ = true;
    }
    break;
  }
  answers_.Take({}, clock_.NowNs(), input_);
}

bool TerminalWriter::AwaitingAnswer(int64_t now_ns) const {
  if (unanswered_ == 0) {
    return false;
  }
  return now_ns - asked_ns_[0] < (answered_ ? LostAnswerNs : FirstAnswerWaitNs);
}

void TerminalWriter::Ask(size_t frame_bytes) {
  if (unanswered_ == FramesInFlight) {
    return;
  }
  pending_.append(Question);
  asked_ns_[static_cast<size_t>(unanswered_)] = clock_.NowNs();
  asked_bytes_[static_cast<size_t>(unanswered_)] = frame_bytes;
  ++unanswered_;
}

void TerminalWriter::Start() {
  Ask(0);
  Flush();
}

bool TerminalWriter::ReadyForFrame() {
  const int64_t now_ns = clock_.NowNs();
  if (last_ns_ >= 0) {
    const int64_t earned = (now_ns - last_ns_) * BudgetBytesPerSecond / NsPerSecond;
    allowance_bytes_ = std::min(BudgetBurstBytes, allowance_bytes_ + earned);
  }
  last_ns_ = now_ns;
  Flush();
  Receive();
  if (broken_ || !pending_.empty()) {
    return false;
  }
  if (answered_) {
    const int in_flight = round_trip_ns_ <= QuickAnswerNs ? FramesInFlight : 1;
    if (unanswered_ >= in_flight && AwaitingAnswer(now_ns)) {
      return false;
    }
    if (!AwaitingAnswer(now_ns)) {
      unanswered_ = 0;
    }
    return true;
  }
  return !AwaitingAnswer(now_ns) && allowance_bytes_ > 0;
}

void TerminalWriter::SendFrame(std::string_view bytes) {
  if (broken_) {
    return;
  }
  pending_.append(bytes);
  // Without an answer yet, the first question stays the only one: a late
  // answer still turns the pacing by answers on.
  if (answered_ || unanswered_ == 0) {
    Ask(bytes.size());
  }
  Flush();
  // A pty takes only a few kilobytes at once: a larger frame goes on as the
  // terminal reads, for a little of the time until the next tick.
  const int64_t deadline_ns = clock_.NowNs() + SendWaitNs;
  while (!broken_ && !pending_.empty()) {
    const int64_t left_ns = deadline_ns - clock_.NowNs();
    if (left_ns <= 0) {
      return;
    }
    pollfd writable{fd_, POLLOUT, 0};
    const timespec wait{0, static_cast<long>(left_ns)};
    if (ppoll(&writable, 1, &wait, nullptr) <= 0) {
      return;
    }
    Flush();
  }
}

size_t TerminalWriter::FrameBytesLimit() const {
  if (link_bytes_per_second_ == 0) {
    return std::numeric_limits<size_t>::max();
  }
  return std::max(MinFrameBytes,
                  static_cast<size_t>(link_bytes_per_second_ * FrameTimeNs / NsPerSecond));
}

void TerminalWriter::TakeInput(std::string& keys) {
  // Between frames too, so that a frame larger than the pty holds goes out sooner.
  Flush();
  Receive();
  keys += input_;
  input_.clear();
}

void TerminalWriter::Finish(int timeout_ms) {
  const int64_t deadline_ns = clock_.NowNs() + timeout_ms * NsPerMs;
  Flush();
  Receive();
  for (;;) {
    const int64_t now_ns = clock_.NowNs();
    const bool sending = !pending_.empty();
    if (broken_ || (!sending && !AwaitingAnswer(now_ns)) || now_ns >= deadline_ns) {
      return;
    }
    const int64_t left_ms = (deadline_ns - now_ns + NsPerMs - 1) / NsPerMs;
    pollfd terminal{fd_, static_cast<short>(sending ? POLLOUT | POLLIN : POLLIN), 0};
    poll(&terminal, 1, static_cast<int>(left_ms));
    Flush();
    Receive();
  }
}

}  // namespace platform
