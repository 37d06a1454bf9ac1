// SPDX-License-Identifier: MIT
// The emulated machine on a real-time clock that wakes it late, a little or
// far: it shows every tick, and each figure reads the time of day as the start
// time and the emulated time since, so the show is the one a virtual clock
// from the same start gives, frame for frame, at the pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "palette/palette.h"
#include "platform/console/silent_console.h"
#include "platform/machine/clock.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/headless_backend.h"
#include "platform/machine/tick_schedule.h"
#include "screen/services.h"
#include "support/core_globals.h"

namespace {

using platform::Clock;

constexpr int32_t StartNoon = 12 * 60 * 60 * 100;
constexpr int64_t NsPerMs = 1'000'000;

// Time as a busy machine keeps it: every reading is a little later than the
// one before, since the program runs meanwhile, and every sleep ends late by
// the next of lateness_ns in turn. sleeps counts the sleeps.
class LateClock final : public Clock {
 public:
  LateClock(std::vector<int64_t> lateness_ns, size_t& sleeps)
      : lateness_ns_(std::move(lateness_ns)), sleeps_(sleeps) {}
  int64_t NowNs() override { return now_ns_ += ReadingNs; }
  void SleepUntilNs(int64_t deadline_ns) override {
    now_ns_ = std::max(now_ns_, deadline_ns) + lateness_ns_[sleeps_++ % lateness_ns_.size()];
  }

 private:
  static constexpr int64_t ReadingNs = 20'000;
  std::vector<int64_t> lateness_ns_;
  size_t& sleeps_;
  int64_t now_ns_ = 0;
};

struct Show {
  std::vector<std::string> log;
  std::vector<std::pair<int64_t, uint64_t>> frames;
  std::vector<size_t> sleeps_before;
  std::vector<int64_t> shown_ns;
};

// Every frame shown, as its tick and a hash of its pixels and colours, how
// many sleeps came before it and when on the clock it came.
class FrameHashes final : public platform::Recorder {
 public:
  FrameHashes(Show& show, const size_t& sleeps, Clock& clock)
      : show_(show), sleeps_(sleeps), clock_(clock) {}
  void AddFrame(const platform::Frame& frame) override {
    uint64_t hash = 14695981039346656037ULL;
    for (const uint8_t byte : frame.pixels) {
      hash = (hash ^ byte) * 1099511628211ULL;
    }
    for (const uint8_t byte : frame.colours) {
      hash = (hash ^ byte) * 1099511628211ULL;
    }
    show_.frames.emplace_back(frame.tick, hash);
    show_.sleeps_before.push_back(sleeps_);
    show_.shown_ns.push_back(clock_.NowNs());
  }
  void Finish() override {}

 private:
  Show& show_;
  const size_t& sleeps_;
  Clock& clock_;
};

// Three cycles from noon, on clock, which counts its sleeps in sleeps.
Show RunThreeCycles(std::unique_ptr<Clock> clock, const size_t& sleeps) {
  static const volatile std::sig_atomic_t never_interrupted = 0;
  const CoreGlobals saved;
  Show show;
  char* log_text = nullptr;
  size_t log_size = 0;
  std::FILE* const log = open_memstream(&log_text, &log_size);
  platform::MachineOptions options;
  options.start_time_cs = StartNoon;
  std::vector<std::unique_ptr<platform::Recorder>> recorders;
  recorders.push_back(std::make_unique<FrameHashes>(show, sleeps, *clock));
  {
    platform::EmulatedMachine machine(
        options, std::move(clock), std::make_unique<platform::HeadlessBackend>(),
        std::move(recorders), std::make_unique<platform::SilentConsole>(), never_interrupted, log);
    InstallMachine(machine);
    UpdateDivisor = 2;
    SetVideoMode(GraphicsMode);
    for (int64_t cycle = 1; cycle <= 3; ++cycle) {
      DisplayCycle(cycle, {});
    }
  }
  std::fclose(log);
  std::string text(log_text, log_size);
  std::free(log_text);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    show.log.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return show;
}

struct Lateness {
  std::string name;
  std::vector<int64_t> lateness_ns;
  bool within_a_tick;  // every wake-up less than a tick late
};

void PrintTo(const Lateness& lateness, std::ostream* out) {
  *out << lateness.name;
}

class EmulatedClockTest : public testing::TestWithParam<Lateness> {};

TEST_P(EmulatedClockTest, ShowsWhatAVirtualClockShows) {
  const size_t no_sleeps = 0;
  const Show expected = RunThreeCycles(std::make_unique<platform::VirtualClock>(), no_sleeps);
  size_t sleeps = 0;
  const Show shown =
      RunThreeCycles(std::make_unique<LateClock>(GetParam().lateness_ns, sleeps), sleeps);
  ASSERT_GE(expected.log.size(), 12u);
  EXPECT_EQ(shown.log, expected.log);
  ASSERT_EQ(shown.frames.size(), expected.frames.size());
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    ASSERT_EQ(shown.frames[i], expected.frames[i]) << "frame " << i;
  }
  // Every tick waits for its time: none is rushed out to catch up on time held.
  for (size_t i = 1; i < shown.sleeps_before.size(); ++i) {
    ASSERT_NE(shown.sleeps_before[i], shown.sleeps_before[i - 1]) << "frame " << i;
  }
  // Wake-ups less than a tick late keep the pace: the frame of tick N comes
  // within a tick of the N-th tick's time from the first frame's, however
  // many late wake-ups came before it.
  if (!GetParam().within_a_tick) {
    return;
  }
  const platform::TickSchedule schedule(platform::VgaRefreshRate);
  const int64_t first_tick = shown.frames.front().first;
  for (size_t i = 0; i < shown.frames.size(); ++i) {
    const int64_t due_ns = schedule.OffsetNs(shown.frames[i].first) - schedule.OffsetNs(first_tick);
    const int64_t came_ns = shown.shown_ns[i] - shown.shown_ns.front();
    ASSERT_LT(std::abs(came_ns - due_ns), schedule.OffsetNs(1))
        << "frame " << i << " of tick " << shown.frames[i].first << " came at " << came_ns
        << " ns, due at " << due_ns << " ns";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wakeups, EmulatedClockTest,
    testing::Values(
        // Late by less than a tick, by up to a few ticks, and now and then
        // by a second, as a stopped process or a hidden page is.
        Lateness{"WithinATick", {300'000, 4 * NsPerMs, 9 * NsPerMs, 13 * NsPerMs}, true},
        Lateness{"SeveralTicks", {2 * NsPerMs, 45 * NsPerMs, 1 * NsPerMs, 90 * NsPerMs}, false},
        Lateness{
            "Held", {1 * NsPerMs, 1 * NsPerMs, 1 * NsPerMs, 1 * NsPerMs, 1000 * NsPerMs}, false}),
    [](const testing::TestParamInfo<Lateness>& info) { return info.param.name; });

}  // namespace
