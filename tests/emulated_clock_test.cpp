// SPDX-License-Identifier: MIT
// The emulated machine on a real-time clock that wakes it late, a little or
// far: it shows every tick, and each figure reads the time of day as the start
// time and the emulated time since, so the show is the one a virtual clock
// from the same start gives, frame for frame.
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
#include "platform/headless_backend.h"
#include "platform/machine/clock.h"
#include "platform/machine/emulated_machine.h"
#include "screen/services.h"

namespace {

using platform::Clock;

constexpr int32_t StartNoon = 12 * 60 * 60 * 100;
constexpr int64_t NsPerMs = 1'000'000;

// Time as a busy machine keeps it: every reading is a little later than the
// one before, since the program runs meanwhile, and every sleep ends late by
// the next of lateness_ns in turn.
class LateClock final : public Clock {
 public:
  explicit LateClock(std::vector<int64_t> lateness_ns) : lateness_ns_(std::move(lateness_ns)) {}
  int64_t NowNs() override { return now_ns_ += ReadingNs; }
  void SleepUntilNs(int64_t deadline_ns) override {
    now_ns_ = std::max(now_ns_, deadline_ns) + lateness_ns_[next_++ % lateness_ns_.size()];
  }

 private:
  static constexpr int64_t ReadingNs = 20'000;
  std::vector<int64_t> lateness_ns_;
  size_t next_ = 0;
  int64_t now_ns_ = 0;
};

// Every frame shown, as its tick and a hash of its pixels and colours.
class FrameHashes final : public platform::Recorder {
 public:
  explicit FrameHashes(std::vector<std::pair<int64_t, uint64_t>>& frames) : frames_(frames) {}
  void AddFrame(const platform::Frame& frame) override {
    uint64_t hash = 14695981039346656037ULL;
    for (const uint8_t byte : frame.pixels) {
      hash = (hash ^ byte) * 1099511628211ULL;
    }
    for (const uint8_t byte : frame.colours) {
      hash = (hash ^ byte) * 1099511628211ULL;
    }
    frames_.emplace_back(frame.tick, hash);
  }
  void Finish() override {}

 private:
  std::vector<std::pair<int64_t, uint64_t>>& frames_;
};

struct Show {
  std::vector<std::string> log;
  std::vector<std::pair<int64_t, uint64_t>> frames;
};

// Two cycles and the start of a third from noon, on clock.
Show RunTwoCycles(std::unique_ptr<Clock> clock) {
  static const volatile std::sig_atomic_t never_interrupted = 0;
  Show show;
  char* log_text = nullptr;
  size_t log_size = 0;
  std::FILE* const log = open_memstream(&log_text, &log_size);
  platform::Settings settings;
  settings.start_time_cs = StartNoon;
  std::vector<std::unique_ptr<platform::Recorder>> recorders;
  recorders.push_back(std::make_unique<FrameHashes>(show.frames));
  {
    platform::EmulatedMachine machine(
        settings, std::move(clock), std::make_unique<platform::HeadlessBackend>(),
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
};

void PrintTo(const Lateness& lateness, std::ostream* out) {
  *out << lateness.name;
}

class EmulatedClockTest : public testing::TestWithParam<Lateness> {};

TEST_P(EmulatedClockTest, ShowsWhatAVirtualClockShows) {
  const Show expected = RunTwoCycles(std::make_unique<platform::VirtualClock>());
  const Show shown = RunTwoCycles(std::make_unique<LateClock>(GetParam().lateness_ns));
  ASSERT_GE(expected.log.size(), 12u);
  EXPECT_EQ(shown.log, expected.log);
  ASSERT_EQ(shown.frames.size(), expected.frames.size());
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    ASSERT_EQ(shown.frames[i], expected.frames[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wakeups, EmulatedClockTest,
    testing::Values(
        // Late by less than a tick, by up to a few ticks, and now and then
        // by a second, as a stopped process or a hidden page is.
        Lateness{"WithinATick", {300'000, 4 * NsPerMs, 9 * NsPerMs, 13 * NsPerMs}},
        Lateness{"SeveralTicks", {2 * NsPerMs, 45 * NsPerMs, 1 * NsPerMs, 90 * NsPerMs}},
        Lateness{"Held", {1 * NsPerMs, 1 * NsPerMs, 1 * NsPerMs, 1 * NsPerMs, 1000 * NsPerMs}}),
    [](const testing::TestParamInfo<Lateness>& info) { return info.param.name; });

}  // namespace
