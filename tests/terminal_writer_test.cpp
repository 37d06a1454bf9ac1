// SPDX-License-Identifier: MIT
// The writer's flow control over a socket pair, on a clock the test sets in
// milliseconds: the question after each frame, how many frames may be on their
// way for which round trip, the answer given up on, and the byte budget of a
// terminal that never answers.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

#include "platform/machine/clock.h"
#include "platform/terminal/terminal_writer.h"
#include "support/read_available.h"

namespace {

using platform::TerminalWriter;

constexpr int64_t NsPerMs = 1'000'000;
// Real time after which a writer that has sent nothing more has stopped.
constexpr int StalledMs = 10'000;
constexpr std::string_view Question = "\x1b[5n";
constexpr std::string_view Answer = "\x1b[0n";

// Time that moves only when the test says, or by step_ns at each reading.
class SetClock final : public platform::Clock {
 public:
  int64_t NowNs() override { return now_ns += step_ns; }
  void SleepUntilNs(int64_t deadline_ns) override { now_ns = std::max(now_ns, deadline_ns); }
  int64_t now_ns = 0;
  int64_t step_ns = 0;
};

// Both ends of a socket pair, non-blocking, closed at the end.
struct SocketPair {
  SocketPair() {
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()) == 0) {
      writer_end = ends[0];
      terminal_end = ends[1];
    }
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  ~SocketPair() {
    for (const int fd : {writer_end, terminal_end}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  int writer_end = -1;
  int terminal_end = -1;
};

// The writer on one end of a socket pair; the test plays the terminal on the other.
class TerminalWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // A write to a terminal that went away must come back as an error, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_GE(sockets_.writer_end, 0) << "no socket pair";
  }

  void At(int64_t ms) { clock_.now_ns = ms * NsPerMs; }

  // Everything the writer sent that the terminal has not read yet.
  std::string Received() const { return ReadAvailable(terminal_end_); }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(terminal_end_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Asks at start and has the terminal answer at ms.
  void StartAnsweredAt(int64_t ms) {
    writer_.Start();
    ASSERT_EQ(Received(), Question);
    At(ms);
    Type(Answer);
    ASSERT_TRUE(writer_.ReadyForFrame()) << "the first answer came back at " << ms << " ms";
  }

  // Sends a frame and reads what the terminal got, draining it as a terminal would.
  std::string Send(std::string_view frame) {
    writer_.SendFrame(frame);
    std::string got = Received();
    // What the socket did not take at once goes on as the terminal reads.
    while (got.size() < frame.size()) {
      static_cast<void>(writer_.ReadyForFrame());
      got += Received();
    }
    return got;
  }

  SetClock clock_;
  SocketPair sockets_;
  int& terminal_end_ = sockets_.terminal_end;
  TerminalWriter writer_{sockets_.writer_end, clock_};
};

TEST_F(TerminalWriterTest, AsksAfterEachFrameAndWaitsForTheAnswer) {
  writer_.Start();
  EXPECT_EQ(Received(), Question) << "the first question goes before any frame";
  EXPECT_FALSE(writer_.ReadyForFrame()) << "no frame before the terminal answered";
  At(30);
  Type(Answer);
  ASSERT_TRUE(writer_.ReadyForFrame());
  EXPECT_EQ(Send("frame one"), "frame one" + std::string(Question));
  At(60);
  EXPECT_FALSE(writer_.ReadyForFrame()) << "a slow terminal has one frame on its way";
  Type(Answer);
  EXPECT_TRUE(writer_.ReadyForFrame());
}

// The keys among the answers reach the display in the order typed, the
// answers taken out and counted.
TEST_F(TerminalWriterTest, GivesOnTheKeysBetweenTheAnswers) {
  writer_.Start();
  static_cast<void>(Received());
  At(5);
  std::string typed = "a";
  typed += Answer;
  typed += "b\x1b[A";
  Type(typed);
  std::string keys;
  writer_.TakeInput(keys);
  EXPECT_EQ(keys, "ab\x1b[A");
  EXPECT_TRUE(writer_.ReadyForFrame()) << "the answer among the keys was not counted";
}

struct RoundTrip {
  const char* name;
  int64_t first_ms;   // of the answer to the first question
  int64_t latest_ms;  // of the answer to the latest frame's
  int frames_in_flight;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) {
  *out << trip.name;
}

class FramesInFlight : public TerminalWriterTest, public testing::WithParamInterface<RoundTrip> {};

// A terminal whose latest answer came back within the quick round trip gets a
// second frame before it answers the first; a slower one gets one at a time.
TEST_P(FramesInFlight, FollowTheLatestRoundTrip) {
  const RoundTrip& trip = GetParam();
  StartAnsweredAt(trip.first_ms);
  static_cast<void>(Send("frame"));
  At(trip.first_ms + trip.latest_ms);
  Type(Answer);
  ASSERT_TRUE(writer_.ReadyForFrame());
  int sent = 0;
  while (sent < TerminalWriter::FramesInFlight + 1 && writer_.ReadyForFrame()) {
    EXPECT_EQ(Send("frame"), "frame" + std::string(Question)) << "each frame is asked about";
    ++sent;
  }
  EXPECT_EQ(sent, trip.frames_in_flight);
  Type(Answer);
  EXPECT_TRUE(writer_.ReadyForFrame()) << "an answer lets the next frame go";
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, FramesInFlight,
                         testing::Values(RoundTrip{"Instant", 1, 0, 2}, RoundTrip{"Local", 3, 2, 2},
                                         RoundTrip{"AtTheQuickLimit", 20, 20, 2},
                                         RoundTrip{"JustAboveTheQuickLimit", 20, 21, 1},
                                         RoundTrip{"Remote", 80, 80, 1},
                                         RoundTrip{"RemoteGrownQuick", 80, 10, 2},
                                         RoundTrip{"LocalGrownSlow", 2, 300, 1}),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                           return info.param.name;
                         });

// An answer lost (a flush of the terminal's input took it) holds the frames
// only until the question is given up on; then frames flow and are asked
// about again.
TEST_F(TerminalWriterTest, GivesUpOnALostAnswer) {
  StartAnsweredAt(100);
  static_cast<void>(Send("frame"));
  const int64_t asked_ms = 100;
  const int64_t lost_ms = TerminalWriter::LostAnswerNs / NsPerMs;
  At(asked_ms + lost_ms - 1);
  EXPECT_FALSE(writer_.ReadyForFrame());
  At(asked_ms + lost_ms);
  ASSERT_TRUE(writer_.ReadyForFrame());
  EXPECT_EQ(Send("frame"), "frame" + std::string(Question));
  EXPECT_FALSE(writer_.ReadyForFrame()) << "the new question is waited for";
  Type(Answer);
  EXPECT_TRUE(writer_.ReadyForFrame());
}

// A terminal that never answers is sent frames by a byte budget once the first
// question is given up on: a burst, then the steady rate, never more than the burst saved up.
TEST_F(TerminalWriterTest, PacesATerminalThatNeverAnswersByTheBudget) {
  writer_.Start();
  static_cast<void>(Received());
  const int64_t first_wait_ms = TerminalWriter::FirstAnswerWaitNs / NsPerMs;
  At(first_wait_ms - 1);
  EXPECT_FALSE(writer_.ReadyForFrame());
  At(first_wait_ms);
  // Ten seconds unused save up no more than the burst.
  At(first_wait_ms + 10'000);
  const std::string frame(100'000, 'x');
  const int64_t burst_frames = TerminalWriter::BudgetBurstBytes / 100'000 + 1;
  for (int64_t i = 0; i < burst_frames; ++i) {
    ASSERT_TRUE(writer_.ReadyForFrame()) << "frame " << i << " of the burst";
    EXPECT_EQ(Send(frame), frame) << "no question while the first is unanswered";
  }
  EXPECT_FALSE(writer_.ReadyForFrame()) << "the burst is spent";
  // Overdrawn by less than a frame, the budget comes back at the steady rate.
  const int64_t overdrawn = burst_frames * 100'000 - TerminalWriter::BudgetBurstBytes;
  const int64_t earned_ms = overdrawn * 1000 / TerminalWriter::BudgetBytesPerSecond;
  At(first_wait_ms + 10'000 + earned_ms);
  EXPECT_FALSE(writer_.ReadyForFrame()) << "ready before the budget was earned back";
  At(first_wait_ms + 10'000 + earned_ms + 1);
  EXPECT_TRUE(writer_.ReadyForFrame());
}

// An answer that comes after the first question was given up on still turns
// the pacing by answers on.
TEST_F(TerminalWriterTest, ALateFirstAnswerTurnsThePacingByAnswersOn) {
  writer_.Start();
  static_cast<void>(Received());
  At(TerminalWriter::FirstAnswerWaitNs / NsPerMs + 500);
  ASSERT_TRUE(writer_.ReadyForFrame());
  EXPECT_EQ(Send("budget frame"), "budget frame");
  Type(Answer);
  ASSERT_TRUE(writer_.ReadyForFrame());
  EXPECT_EQ(Send("frame"), "frame" + std::string(Question));
  EXPECT_FALSE(writer_.ReadyForFrame()) << "the answer was slow: one frame at a time";
}

// A frame still going out holds the next, however the answers stand.
TEST_F(TerminalWriterTest, HoldsTheNextFrameWhileOneIsStillGoingOut) {
  StartAnsweredAt(1);
  const std::string frame(8 << 20, 'x');
  writer_.SendFrame(frame);
  EXPECT_FALSE(writer_.ReadyForFrame()) << "ready while most of the frame waits to go";
  // Two frames may be on their way here: ready again once all of this one went out.
  std::string got;
  bool ready = false;
  while (!ready) {
    ready = writer_.ReadyForFrame();
    got += Received();
  }
  EXPECT_EQ(got, frame + std::string(Question)) << "ready while some of the frame had still to go";
  Type(Answer);
  EXPECT_TRUE(writer_.ReadyForFrame());
}

struct Link {
  const char* name;
  size_t frame_bytes;
  int64_t round_trip_ms;
  size_t limit;
};

void PrintTo(const Link& link, std::ostream* out) {
  *out << link.name;
}

class FrameBytesLimit : public TerminalWriterTest, public testing::WithParamInterface<Link> {};

// The answers tell the link's pace: a frame should take what goes through in
// a quarter of a second, never less than the smallest frame.
TEST_P(FrameBytesLimit, FollowsThePaceTheAnswersTell) {
  const Link& link = GetParam();
  EXPECT_EQ(writer_.FrameBytesLimit(), std::numeric_limits<size_t>::max())
      << "limited before anything was measured";
  StartAnsweredAt(1);
  EXPECT_EQ(writer_.FrameBytesLimit(), std::numeric_limits<size_t>::max())
      << "the first question follows no frame and tells no pace";
  static_cast<void>(Send(std::string(link.frame_bytes, 'x')));
  At(1 + link.round_trip_ms);
  Type(Answer);
  ASSERT_TRUE(writer_.ReadyForFrame());
  EXPECT_EQ(writer_.FrameBytesLimit(), link.limit);
}

INSTANTIATE_TEST_SUITE_P(Links, FrameBytesLimit,
                         testing::Values(Link{"MegabytePerSecond", 100'000, 100, 250'000},
                                         Link{"FastLocal", 400'000, 10, 10'000'000},
                                         Link{"JustAboveTheSmallest", 33'000, 1000, 8'250},
                                         Link{"ThinLine", 1'000, 100,
                                              TerminalWriter::MinFrameBytes}),
                         [](const testing::TestParamInfo<Link>& info) { return info.param.name; });

// At the end the writer sends what is still pending and waits for the open
// question's answer, so that it never reaches the shell after the display.
TEST_F(TerminalWriterTest, FinishesOnceTheLastFrameIsAnswered) {
  StartAnsweredAt(1);
  const std::string frame(8 << 20, 'x');
  writer_.SendFrame(frame);
  // The terminal reads on its own, and answers once the question came.
  std::thread terminal([this, size = frame.size() + Question.size()] {
    std::string got;
    while (got.size() < size) {
      pollfd readable{terminal_end_, POLLIN, 0};
      if (poll(&readable, 1, StalledMs) <= 0) {
        ADD_FAILURE() << "the writer stopped with " << size - got.size() << " bytes unsent";
        return;
      }
      got += Received();
    }
    Type(Answer);
  });
  writer_.Finish(1000);
  terminal.join();
  std::array<char, 1> unread{};
  EXPECT_EQ(recv(sockets_.writer_end, unread.data(), unread.size(), MSG_PEEK | MSG_DONTWAIT), -1)
      << "the answer came after the writer finished";
}

// A terminal that does not answer holds the end only until the deadline.
TEST_F(TerminalWriterTest, FinishGivesUpOnAnAnswerAtItsDeadline) {
  StartAnsweredAt(1);
  static_cast<void>(Send("frame"));
  clock_.step_ns = 250 * NsPerMs;
  const int64_t before_ns = clock_.now_ns;
  writer_.Finish(200);
  // The terminal read the question: its answer may still come, for a while.
  EXPECT_GE(clock_.now_ns - before_ns, TerminalWriter::DrainWaitNs)
      << "did not wait for the answer";
  EXPECT_LT(clock_.now_ns - before_ns, TerminalWriter::DrainWaitNs + 4 * clock_.step_ns)
      << "waited on past the deadline";
}

// A terminal that has not read the question cannot answer it: the end waits
// only until its deadline for the terminal to read.
TEST_F(TerminalWriterTest, FinishWaitsNoLongerForATerminalThatReadsNothing) {
  StartAnsweredAt(1);
  writer_.SendFrame("frame");
  clock_.step_ns = 40 * NsPerMs;
  const int64_t before_ns = clock_.now_ns;
  writer_.Finish(200);
  EXPECT_GE(clock_.now_ns - before_ns, 200 * NsPerMs) << "did not wait for the terminal to read";
  EXPECT_LT(clock_.now_ns - before_ns, TerminalWriter::DrainWaitNs)
      << "waited for an answer to a question the terminal never read";
}

// A terminal that went away is written to no more.
TEST_F(TerminalWriterTest, StopsWhenTheTerminalHangsUp) {
  StartAnsweredAt(1);
  close(terminal_end_);
  terminal_end_ = -1;
  std::string keys;
  writer_.TakeInput(keys);
  EXPECT_TRUE(writer_.Broken());
  EXPECT_FALSE(writer_.ReadyForFrame());
}

}  // namespace
