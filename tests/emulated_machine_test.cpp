// SPDX-License-Identifier: MIT
// The emulated machine on its own, in process, on the virtual clock: a
// backend that shows nothing hands it keys at given times and notes the time
// of every frame it is shown.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/console/silent_console.h"
#include "platform/machine/clock.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/tick_schedule.h"
#include "screen/services.h"
#include "support/core_globals.h"

namespace {

using platform::MachineKey;
using platform::PcKey;

constexpr int64_t NsPerMs = 1'000'000;
const volatile std::sig_atomic_t never_interrupted = 0;

struct Shown {
  int64_t tick;
  int64_t at_ns;  // on the machine's clock

  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "tick " << shown.tick << " at " << shown.at_ns << " ns";
}

// A key the user gives once the clock has reached at_ns.
struct TimedKey {
  int64_t at_ns;
  std::variant<PcKey, MachineKey> key;
};

class ScriptedBackend final : public platform::Backend {
 public:
  ScriptedBackend(platform::Clock& clock, std::vector<TimedKey> keys, std::vector<Shown>& shown)
      : clock_(clock), keys_(std::move(keys)), shown_(shown) {}

  bool RealTime() const override { return true; }
  void OpenGraphics() override {}
  void Present(const platform::Frame& frame) override {
    shown_.push_back({frame.tick, clock_.NowNs()});
  }
  bool PollInput(platform::KeyBuffer& keys) override {
    while (next_ < keys_.size() && keys_[next_].at_ns <= clock_.NowNs()) {
      std::visit([&keys](auto key) { keys.Push(key); }, keys_[next_++].key);
    }
    return false;
  }
  void CloseGraphics() override {}

 private:
  platform::Clock& clock_;
  const std::vector<TimedKey> keys_;
  size_t next_ = 0;
  std::vector<Shown>& shown_;
};

// The machine after the graphics mode is set, with the frames it showed and
// the pictures Print Screen asked for.
class MachineRun {
 public:
  explicit MachineRun(const platform::MachineOptions& options, std::vector<TimedKey> keys = {}) {
    auto clock = std::make_unique<platform::VirtualClock>();
    clock_ = clock.get();
    machine_ = std::make_unique<platform::EmulatedMachine>(
        options, std::move(clock),
        std::make_unique<ScriptedBackend>(*clock_, std::move(keys), shown_),
        std::vector<std::unique_ptr<platform::Recorder>>{},
        std::make_unique<platform::SilentConsole>(), never_interrupted, nullptr,
        [this](const platform::Frame& frame) {
          snapshots_.push_back(platform::StoredFrame());
          snapshots_.back().Store(frame);
          return "snapshot " + std::to_string(snapshots_.size());
        });
    InstallMachine(*machine_);
    machine_->SetVideoMode(GraphicsMode);
  }

  platform::EmulatedMachine& Machine() { return *machine_; }
  int64_t NowNs() const { return clock_->NowNs(); }
  const std::vector<Shown>& ShownFrames() const { return shown_; }
  const std::vector<platform::StoredFrame>& Snapshots() const { return snapshots_; }

 private:
  const CoreGlobals saved_;
  std::vector<Shown> shown_;
  std::vector<platform::StoredFrame> snapshots_;
  platform::VirtualClock* clock_ = nullptr;
  std::unique_ptr<platform::EmulatedMachine> machine_;
};

platform::MachineOptions At(platform::RefreshRate rate) {
  platform::MachineOptions options;
  options.refresh = rate;
  return options;
}

// A retrace wait returns at the first tick after the time of the call, so a
// delay that ends on a tick waits for the next one.
struct WaitCase {
  std::string name;
  platform::RefreshRate rate;
  std::vector<int> delays_ms;  // before each wait
  std::vector<int64_t> ticks;  // shown by the waits
};

void PrintTo(const WaitCase& test, std::ostream* out) {
  *out << test.name;
}

class TickAfterTheCall : public testing::TestWithParam<WaitCase> {};

TEST_P(TickAfterTheCall, ShowsTheFirstTickAfterIt) {
  const WaitCase& test = GetParam();
  MachineRun run(At(test.rate));
  const platform::TickSchedule schedule(test.rate);
  std::vector<Shown> expected;
  for (size_t i = 0; i < test.delays_ms.size(); ++i) {
    if (test.delays_ms[i] > 0) {
      run.Machine().DelayMs(static_cast<uint16_t>(test.delays_ms[i]));
    }
    run.Machine().WaitVerticalRetrace();
    expected.push_back({test.ticks[i], schedule.OffsetNs(test.ticks[i])});
  }
  EXPECT_EQ(run.ShownFrames(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TickAfterTheCall,
    testing::Values(WaitCase{"BackToBack", platform::VgaRefreshRate, {0, 0, 0}, {1, 2, 3}},
                    WaitCase{"AfterADelay", platform::VgaRefreshRate, {30, 0}, {3, 4}},
                    WaitCase{"AfterADelayEndingOnATick", {50, 1}, {40, 0, 20}, {3, 4, 6}},
                    WaitCase{"AfterADelayWithinATick", {50, 1}, {0, 5, 5}, {1, 2, 3}}),
    [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

// A pause holds the machine until the next key, which it takes; the schedule
// then starts later by the time held, so the tick after the pause follows the
// last one shown a tick later, and none of the ticks the pause had is shown.
TEST(EmulatedMachine, APauseShiftsTheScheduleByTheTimeHeld) {
  const platform::TickSchedule schedule(platform::VgaRefreshRate);
  constexpr int64_t HeldNs = 500 * NsPerMs;
  const int64_t paused_ns = schedule.OffsetNs(5);
  MachineRun run(platform::MachineOptions{},
                 {{paused_ns, MachineKey::Pause}, {paused_ns + HeldNs, platform::Character('x')}});
  for (int i = 0; i < 8; ++i) {
    run.Machine().WaitVerticalRetrace();
  }
  std::vector<Shown> expected;
  for (int64_t tick = 1; tick <= 8; ++tick) {
    expected.push_back({tick, schedule.OffsetNs(tick) + (tick > 5 ? HeldNs : 0)});
  }
  EXPECT_EQ(run.ShownFrames(), expected);
  EXPECT_FALSE(run.Machine().KeyAvailable()) << "the key that ended the pause was left";
}

// --frames=N: the run ends after tick N is shown, and no tick after it is.
TEST(EmulatedMachine, TheFrameLimitEndsTheRunAtItsTick) {
  platform::MachineOptions options;
  options.frame_limit = 3;
  MachineRun run(options);
  for (int64_t tick = 1; tick <= 2; ++tick) {
    run.Machine().WaitVerticalRetrace();
    EXPECT_FALSE(run.Machine().QuitRequested()) << "after tick " << tick;
  }
  run.Machine().WaitVerticalRetrace();
  EXPECT_TRUE(run.Machine().QuitRequested());
  // The services end the program at once; a wait before that shows nothing.
  run.Machine().WaitVerticalRetrace();
  ASSERT_EQ(run.ShownFrames().size(), 3u);
  EXPECT_EQ(run.ShownFrames().back().tick, 3);
}

// Print Screen writes what the screen shows at that moment, once per press,
// also while the machine is held by a pause; the display goes on.
struct PrintScreenCase {
  std::string name;
  std::vector<TimedKey> keys;  // times as ms after tick 2
  size_t pictures;
};

void PrintTo(const PrintScreenCase& test, std::ostream* out) {
  *out << test.name;
}

class PrintScreen : public testing::TestWithParam<PrintScreenCase> {};

TEST_P(PrintScreen, WritesTheFrameShownThen) {
  const platform::TickSchedule schedule(platform::VgaRefreshRate);
  std::vector<TimedKey> keys = GetParam().keys;
  for (TimedKey& key : keys) {
    key.at_ns = schedule.OffsetNs(2) + key.at_ns * NsPerMs;
  }
  MachineRun run(platform::MachineOptions{}, keys);
  for (int64_t tick = 1; tick <= 4; ++tick) {
    FrameBuffer.fill(static_cast<uint8_t>(tick));
    const std::array<uint8_t, 3> colour = {static_cast<uint8_t>(tick), 0, 0};
    run.Machine().SetDacBlock(static_cast<int16_t>(tick), 1, colour);
    run.Machine().WaitVerticalRetrace();
  }
  ASSERT_EQ(run.ShownFrames().size(), 4u) << "the display did not go on";
  ASSERT_EQ(run.Snapshots().size(), GetParam().pictures);
  for (const platform::StoredFrame& picture : run.Snapshots()) {
    EXPECT_EQ(picture.tick, 2);
    EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(),
                            [](uint8_t index) { return index == 2; }));
    EXPECT_EQ(picture.colours[2 * 3], 2) << "the colour table as it was then";
    EXPECT_EQ(picture.colours[3 * 3], 0) << "a colour set after the picture";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PrintScreen,
    testing::Values(PrintScreenCase{"Once", {{0, MachineKey::PrintScreen}}, 1},
                    PrintScreenCase{
                        "Twice", {{0, MachineKey::PrintScreen}, {0, MachineKey::PrintScreen}}, 2},
                    PrintScreenCase{"WhilePaused",
                                    {{0, MachineKey::Pause},
                                     {100, MachineKey::PrintScreen},
                                     {200, platform::Character('x')}},
                                    1}),
    [](const testing::TestParamInfo<PrintScreenCase>& info) { return info.param.name; });

}  // namespace
