// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_writer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "platform/terminal/terminal_guard.h"

namespace platform {

namespace {

// Sends frames to the terminal and paces them by the status questions queued behind them. Bytes
// wait in pending_ until Flush gets them out; Receive reads what the terminal sends, and Take lets
// each answer retire the oldest open question and measure the link. Until a first answer comes, a
// byte allowance does the pacing. ReadyForFrame has to agree before SendFrame, or frames pile up
// in pending_.
constexpr int64_t NsPerSecond = 1'000'000'000;
constexpr int64_t NsPerMs = 1'000'000;

}  // namespace

// A full terminal (EAGAIN) leaves the rest in pending_ from pending_start_ on, for the next call.
// The allowance may go below zero: 4000 bytes written on an allowance of 1000 leave -3000 to be
// earned back.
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

void TerminalWriter::Take(std::string_view bytes, int64_t now_ns) {
  const int answers = answers_.Take(bytes, now_ns, input_);
  // Answers beyond the questions still open are passed over, as after ReadyForFrame has given
  // those up.
  for (int i = 0; i < answers && unanswered_ > 0; ++i) {
    answered_ = true;
    // At least 1 ns, as the next line divides by it: 50,000 bytes answered after 100 ms make
    // 500,000 bytes a second.
    round_trip_ns_ = std::max<int64_t>(1, now_ns - asked_ns_[0]);
    link_bytes_per_second_ = static_cast<int64_t>(asked_bytes_[0]) * NsPerSecond / round_trip_ns_;
    std::shift_left(asked_ns_.begin(), asked_ns_.end(), 1);
    std::shift_left(asked_bytes_.begin(), asked_bytes_.end(), 1);
    --unanswered_;
  }
  TerminalGuard::OweAnswers(unanswered_);
}

void TerminalWriter::Receive() {
  std::array<char, 4096> bytes{};
  for (;;) {
    const ssize_t count = read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      Take(std::string_view(bytes.data(), static_cast<size_t>(count)), clock_.NowNs());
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

// Goes by the newest question, where AwaitingAnswer goes by the oldest.
bool TerminalWriter::QuestionOpen(int64_t now_ns) const {
  return unanswered_ > 0 && now_ns - asked_ns_[static_cast<size_t>(unanswered_ - 1)] < LostAnswerNs;
}

bool TerminalWriter::AllRead() const {
  int queued = 0;
  // Where the ioctl fails, poll alone decides.
  if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
    return false;
  }
  pollfd writable{fd_, POLLOUT, 0};
  return poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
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
  pending_.append(StatusQuestion);
  // The time of queueing, not of writing, so the round trip includes any wait in pending_.
  asked_ns_[static_cast<size_t>(unanswered_)] = clock_.NowNs();
  asked_bytes_[static_cast<size_t>(unanswered_)] = frame_bytes;
  ++unanswered_;
  TerminalGuard::OweAnswers(unanswered_);
}

// Enters a question that is already sent. This comes before Take, since input may hold its answer,
// which would otherwise find no open question.
void TerminalWriter::Asked(int64_t asked_ns, std::string_view input) {
  if (unanswered_ < FramesInFlight) {
    asked_ns_[static_cast<size_t>(unanswered_)] = asked_ns;
    asked_bytes_[static_cast<size_t>(unanswered_)] = 0;
    ++unanswered_;
    TerminalGuard::OweAnswers(unanswered_);
  }
  if (!input.empty()) {
    Take(input, clock_.NowNs());
  }
}

void TerminalWriter::Start() {
  if (unanswered_ == 0) {
    Ask(0);
  }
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
  // The rest of an earlier frame goes out before another is drawn.
  if (broken_ || !pending_.empty()) {
    return false;
  }
  if (answered_) {
    const int in_flight = round_trip_ns_ <= QuickAnswerNs ? FramesInFlight : 1;
    if (unanswered_ >= in_flight && AwaitingAnswer(now_ns)) {
      return false;
    }
    // The oldest answer is overdue or nothing is open: all questions are forgotten, so that a lost
    // answer cannot hold up the display.
    if (!AwaitingAnswer(now_ns)) {
      unanswered_ = 0;
      TerminalGuard::OweAnswers(0);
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
    // The nanoseconds field must stay below one second, and so must SendWaitNs.
    const timespec wait{0, static_cast<long>(left_ns)};
    if (ppoll(&writable, 1, &wait, nullptr) <= 0) {
      return;
    }
    Flush();
  }
}

size_t TerminalWriter::FrameBytesLimit() const {
  // Zero means no rate yet, or a last answer to a question sent with no frame bytes.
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
  const int64_t start_ns = clock_.NowNs();
  const int64_t send_deadline_ns = start_ns + timeout_ms * NsPerMs;
  const int64_t answer_deadline_ns = start_ns + DrainWaitNs;
  Flush();
  Receive();
  for (;;) {
    const int64_t now_ns = clock_.NowNs();
    const bool sending = !pending_.empty();
    if (broken_ || (sending && now_ns >= send_deadline_ns)) {
      return;
    }
    // A terminal that has not read what came before cannot answer it.
    const bool reading = now_ns < send_deadline_ns || AllRead();
    // With all sent, waiting goes on only while the newest question is open, its deadline is ahead
    // and, past the send deadline, the terminal has read everything.
    if (!sending && (!QuestionOpen(now_ns) || now_ns >= answer_deadline_ns || !reading)) {
      return;
    }
    const int64_t deadline_ns =
        sending || now_ns < send_deadline_ns ? send_deadline_ns : answer_deadline_ns;
    // Rounded up: 0.4 ms left becomes 1, where 0 would make poll return at once and the loop spin.
    const int64_t left_ms = (deadline_ns - now_ns + NsPerMs - 1) / NsPerMs;
    pollfd terminal{fd_, static_cast<short>(sending ? POLLOUT | POLLIN : POLLIN), 0};
    poll(&terminal, 1, static_cast<int>(left_ms));
    Flush();
    Receive();
  }
}

}  // namespace platform
