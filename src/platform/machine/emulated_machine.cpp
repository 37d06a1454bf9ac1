// SPDX-License-Identifier: MIT
#include "platform/machine/emulated_machine.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/platform_error.h"
#include "screen/services.h"

namespace platform {

namespace {

constexpr uint32_t HundredthsPerDay = 24 * 60 * 60 * 100;
constexpr int64_t NsPerHundredth = 10'000'000;
constexpr int64_t NsPerMs = 1'000'000;
// How often a held machine looks for the key that ends the pause.
constexpr int64_t PauseInputPeriodNs = 10 * NsPerMs;

}  // namespace

EmulatedMachine::EmulatedMachine(const MachineOptions& options, std::unique_ptr<Clock> clock,
                                 std::unique_ptr<Backend> backend,
                                 std::vector<std::unique_ptr<Recorder>> recorders,
                                 std::unique_ptr<TextConsole> console,
                                 const volatile std::sig_atomic_t& interrupted, std::FILE* log,
                                 SnapshotWriter snapshot)
    : frame_limit_(options.frame_limit),
      schedule_(options.refresh),
      clock_(std::move(clock)),
      backend_(std::move(backend)),
      recorders_(std::move(recorders)),
      interrupted_(interrupted),
      log_(log),
      snapshot_(std::move(snapshot)),
      console_(std::move(console)) {
  start_time_of_day_cs_ =
      options.start_time_cs ? static_cast<uint32_t>(*options.start_time_cs) : LocalTimeOfDayCs();
}

void EmulatedMachine::SetVideoMode(uint8_t mode) {
  if (mode == GraphicsMode) {
    colour_table_.fill(0);
    mode_set_ns_ = clock_->NowNs();
    emulated_ns_ = 0;
    tick_ = 0;
    backend_->OpenGraphics();
    graphics_ = true;
    return;
  }
  if (graphics_) {
    graphics_ = false;
    backend_->CloseGraphics();
    for (auto& recorder : recorders_) {
      recorder->Finish();
    }
  }
}

void EmulatedMachine::SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table) {
  const auto bytes = std::min(table.size(), static_cast<size_t>(count) * 3);
  std::copy_n(table.begin(), bytes, colour_table_.begin() + first * 3);
}

void EmulatedMachine::ShowTick() {
  const Frame frame{tick_, FrameBuffer, colour_table_};
  backend_->Present(frame);
  for (auto& recorder : recorders_) {
    recorder->AddFrame(frame);
  }
  if (frame_limit_ > 0 && tick_ >= frame_limit_) {
    quit_ = true;
  }
}

bool EmulatedMachine::AdvanceTo(int64_t emulated_ns) {
  const int64_t deadline_ns = mode_set_ns_ + emulated_ns;
  while (clock_->NowNs() < deadline_ns) {
    clock_->SleepUntilNs(deadline_ns);
    if (QuitRequested()) {
      return false;
    }
  }
  // Later than a tick (a stopped process, a hidden page, a machine far too
  // busy) is time the machine was held: the schedule starts later by it, so
  // the next tick comes a tick from now. Up to a tick late, the deadlines
  // stay, so that a late wake-up does not slow the pace.
  const int64_t late_ns = clock_->NowNs() - deadline_ns;
  if (late_ns > schedule_.OffsetNs(1)) {
    mode_set_ns_ += late_ns;
  }
  emulated_ns_ = emulated_ns;
  return true;
}

void EmulatedMachine::WaitVerticalRetrace() {
  const int64_t next = schedule_.NextTickAfter(emulated_ns_);
  if (!AdvanceTo(schedule_.OffsetNs(next))) {
    return;
  }
  tick_ = next;
  ShowTick();
  PollInput();
}

void EmulatedMachine::PollInput() {
  if (backend_->PollInput(keys_)) {
    quit_ = true;
  }
  TakeMachineKeys();
}

void EmulatedMachine::TakeMachineKeys() {
  WritePrintScreens();
  if (keys_.Paused()) {
    HoldWhilePaused();
  }
}

void EmulatedMachine::WritePrintScreens() {
  for (int32_t presses = keys_.TakePrintScreens(); presses > 0 && snapshot_; --presses) {
    // The adapter's memory and colours as they are now: what the screen shows.
    const Frame frame{tick_, FrameBuffer, colour_table_};
    try {
      std::fprintf(stderr, "vgaflow: Print Screen wrote %s\n", snapshot_(frame).c_str());
    } catch (const PlatformError& error) {
      std::fprintf(stderr, "vgaflow: Print Screen: %s\n", error.what());
    }
  }
}

void EmulatedMachine::HoldWhilePaused() {
  const int64_t held_ns = clock_->NowNs();
  while (keys_.Paused() && !QuitRequested()) {
    clock_->SleepUntilNs(clock_->NowNs() + PauseInputPeriodNs);
    if (backend_->PollInput(keys_)) {
      quit_ = true;
    }
    WritePrintScreens();
  }
  // The schedule starts later by the time held, so the next tick follows the
  // last one shown instead of the ones the pause would have had.
  mode_set_ns_ += clock_->NowNs() - held_ns;
}

bool EmulatedMachine::KeyAvailable() {
  PollInput();
  return keys_.Available();
}

uint8_t EmulatedMachine::FetchKey() {
  const uint8_t key = keys_.Fetch();
  if (log_ != nullptr) {
    std::array<char, 16> event{};
    std::snprintf(event.data(), event.size(), "key 0x%02x", key);
    LogEvent(event.data());
  }
  return key;
}

void EmulatedMachine::DelayMs(uint16_t ms) {
  if (!QuitRequested()) {
    AdvanceTo(emulated_ns_ + int64_t{ms} * NsPerMs);
  }
}

uint32_t EmulatedMachine::TimeOfDayCs() {
  const auto elapsed_cs = static_cast<uint64_t>(emulated_ns_ / NsPerHundredth);
  return static_cast<uint32_t>((start_time_of_day_cs_ + elapsed_cs) % HundredthsPerDay);
}

void EmulatedMachine::ReseedFromClock() {
  random_.Seed(TimeOfDayCs());
}

int16_t EmulatedMachine::RandomBelow(int16_t n) {
  return static_cast<int16_t>(random_.Below(static_cast<uint32_t>(n)));
}

void EmulatedMachine::EndProgram() {
  console_->Finish();
  std::exit(0);
}

void EmulatedMachine::LogEvent(std::string_view event) {
  if (log_ == nullptr) {
    return;
  }
  const int64_t ms = (schedule_.OffsetNs(tick_) + NsPerMs / 2) / NsPerMs;
  const bool written =
      std::fprintf(log_, "%lld %lld.%03lld %.*s\n", static_cast<long long>(tick_),
                   static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000),
                   static_cast<int>(event.size()), event.data()) > 0;
  // A log nobody reads any more (its pipe closed, its disk full) ends; the run goes on.
  if (!written || std::fflush(log_) != 0) {
    log_ = nullptr;
  }
}

bool EmulatedMachine::QuitRequested() const {
  return quit_ || interrupted_ != 0;
}

}  // namespace platform
