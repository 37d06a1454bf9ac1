// SPDX-License-Identifier: MIT
// Frames to the terminal without ever blocking the clock, and never more of
// them on their way than the terminal has shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/clock.h"
#include "platform/terminal/answer_filter.h"

namespace platform {

// Writes to a non-blocking terminal descriptor and reads its input. After
// each frame it asks the terminal for a status report, which every terminal
// answers once it has taken in what came before; the next frame is drawn only
// once the answer is back. So however slow the link (SSH over a thin line
// buffers far more than the pty does), one frame is on its way, a slow
// terminal sees fewer frames instead of frames that lag behind the clock, and
// a key is answered at once. Where answers come back quickly, a second frame
// may follow before the first is answered, so that a terminal that answers a
// little after the next tick still shows every frame. A terminal that has not
// answered the first question within FirstAnswerWaitNs is paced by a byte
// budget instead, and only what the pty takes at once is sent.
class TerminalWriter {
 public:
  static constexpr int FramesInFlight = 2;
  // The round trip up to which the second frame may go before the first is
  // answered: on such a link it adds no delay anyone sees.
  static constexpr int64_t QuickAnswerNs = 20'000'000;
  static constexpr int64_t FirstAnswerWaitNs = 1'000'000'000;
  // A terminal that answered before but not now (an answer lost to a flush of
  // its input) is asked anew after this long.
  static constexpr int64_t LostAnswerNs = 5'000'000'000;
  // On a link whose pace the answers tell, a frame takes about as many bytes
  // as go in this long, and never fewer than MinFrameBytes, so that a key is
  // never stuck behind a large frame.
  static constexpr int64_t FrameTimeNs = 250'000'000;
  static constexpr size_t MinFrameBytes = 8'192;
  // The longest a terminal that reads is waited for at the end, or before a
  // stop, to answer the questions still open, so that no answer reaches the
  // shell: long enough for a link that answers only after a second or more.
  static constexpr int64_t DrainWaitNs = 2'000'000'000;
  // How long sending a frame may wait for the terminal to read.
  static constexpr int64_t SendWaitNs = 4'000'000;
  // Without answers: the steady output the budget allows, and the burst it may save up.
  static constexpr int64_t BudgetBytesPerSecond = 1'500'000;
  static constexpr int64_t BudgetBurstBytes = 250'000;

  // fd is not owned, must be non-blocking and open for reading and writing;
  // clock paces the budget and the waits, and must outlive the writer.
  TerminalWriter(int fd, Clock& clock) : fd_(fd), clock_(clock) {}

  // Questions that the caller sent at asked_ns, ended by StatusQuestion, and
  // what it read since: the answer is awaited like a frame's, and the rest of
  // input is given on with the keys.
  void Asked(int64_t asked_ns, std::string_view input);
  // Asks the first question, before any frame, unless one is open: whether
  // the terminal answers.
  void Start();
  // Sends what is still pending and reads what came in; true when a new frame
  // may be drawn now.
  bool ReadyForFrame();
  // Writes a frame after anything pending, as far as the terminal takes it,
  // followed by the question when none is open.
  void SendFrame(std::string_view bytes);
  // The most bytes the next frame should take, by the pace of the link.
  size_t FrameBytesLimit() const;
  // Appends to keys what the terminal sent besides its answers, in order.
  void TakeInput(std::string& keys);
  // Waits, at most until timeout_ms from now, for everything pending to go
  // out, and then, while the terminal reads, at most DrainWaitNs for every
  // question still open to be answered, what comes meanwhile taken in, so
  // that no answer arrives after the display is gone.
  void Finish(int timeout_ms);
  // The terminal went away (hang-up or error): nothing more is written.
  bool Broken() const { return broken_; }

 private:
  void Flush();
  void Receive();
  // Takes bytes read at now_ns: answers count, the rest is input.
  void Take(std::string_view bytes, int64_t now_ns);
  // A question was asked that may still be answered.
  bool QuestionOpen(int64_t now_ns) const;
  // Everything written was read by the terminal, as far as the descriptor
  // tells: a socket counts what is unread, a pty tells only that it is full.
  bool AllRead() const;
  bool AwaitingAnswer(int64_t now_ns) const;
  void Ask(size_t frame_bytes);

  const int fd_;
  Clock& clock_;
  AnswerFilter answers_;
  std::string pending_;
  size_t pending_start_ = 0;
  std::string input_;
  int unanswered_ = 0;
  // Of the open questions, oldest first: when each was asked, and the bytes
  // of the frame before it.
  std::array<int64_t, FramesInFlight> asked_ns_{};
  std::array<size_t, FramesInFlight> asked_bytes_{};
  int64_t round_trip_ns_ = FirstAnswerWaitNs;  // of the last answer
  int64_t link_bytes_per_second_ = 0;          // as the last answer tells, 0 while unknown
  bool answered_ = false;                      // the terminal answered at least once
  int64_t allowance_bytes_ = BudgetBurstBytes;
  int64_t last_ns_ = -1;
  bool broken_ = false;
};

}  // namespace platform
