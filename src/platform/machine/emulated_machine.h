// SPDX-License-Identifier: MIT
// The PC that the display was made for, emulated: the VGA adapter's colour
// table and retrace ticks, the BIOS key buffer, the clock, the random source
// and the text console, shown through one backend and any recorders.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/text_console.h"
#include "platform/machine/backend.h"
#include "platform/machine/clock.h"
#include "platform/machine/key_buffer.h"
#include "platform/machine/random_source.h"
#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/machine/tick_schedule.h"
#include "screen/machine.h"

namespace platform {

// Writes the picture for Print Screen and returns the file's name; throws
// PlatformError when it cannot.
using SnapshotWriter = std::function<std::string(const Frame& frame)>;

// What the machine takes of the options: its pace, its clock's start and its end.
struct MachineOptions {
  RefreshRate refresh;
  std::optional<int32_t> start_time_cs;  // hundredths since midnight; else the real time of day
  int64_t frame_limit = 0;               // the run ends once this tick is shown; 0: no limit
};

class EmulatedMachine final : public Machine {
 public:
  // console receives the exit screen's text. interrupted is set from a signal
  // handler; the machine looks at it at every wait and key test. log receives
  // the --verbose lines, or is null. snapshot writes Print Screen's picture;
  // without it, Print Screen does nothing.
  EmulatedMachine(const MachineOptions& options, std::unique_ptr<Clock> clock,
                  std::unique_ptr<Backend> backend,
                  std::vector<std::unique_ptr<Recorder>> recorders,
                  std::unique_ptr<TextConsole> console,
                  const volatile std::sig_atomic_t& interrupted, std::FILE* log,
                  SnapshotWriter snapshot = {});

  void SetVideoMode(uint8_t mode) override;
  void SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table) override;
  void WaitVerticalRetrace() override;
  bool KeyAvailable() override;
  uint8_t FetchKey() override;
  void DelayMs(uint16_t ms) override;
  void ReseedFromClock() override;
  int16_t RandomBelow(int16_t n) override;
  void SetForegroundColour(uint8_t colour) override { console_->SetForeground(colour); }
  void SetBackgroundColour(uint8_t colour) override { console_->SetBackground(colour); }
  void ClearTextScreen() override { console_->Clear(); }
  void WriteText(std::string_view text) override { console_->Write(text); }
  void EndLine() override { console_->EndLine(); }
  [[noreturn]] void EndProgram() override;
  void LogEvent(std::string_view event) override;
  bool QuitRequested() const override;

  int64_t Tick() const { return tick_; }

 private:
  void PollInput();
  // What the keyboard handler does with the keys it takes itself: writes the
  // picture for every Print Screen, and holds the machine while paused.
  void TakeMachineKeys();
  void WritePrintScreens();
  void HoldWhilePaused();
  void ShowTick();
  // Sleeps until the emulated time since the mode set reaches emulated_ns, on
  // the machine's clock; false when a quit was asked for meanwhile.
  bool AdvanceTo(int64_t emulated_ns);
  // Hundredths of a second since midnight: the start time of day and the
  // emulated time since, as an emulated PC's clock counts it, so that every
  // backend draws what a headless run from the same start draws.
  uint32_t TimeOfDayCs();

  const int64_t frame_limit_;
  const TickSchedule schedule_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
  const volatile std::sig_atomic_t& interrupted_;
  std::FILE* log_;  // nullptr when there is no log, or it could not be written
  const SnapshotWriter snapshot_;
  std::unique_ptr<TextConsole> console_;
  KeyBuffer keys_;
  RandomSource random_;
  std::array<uint8_t, ColourTableBytes> colour_table_{};
  uint32_t start_time_of_day_cs_ = 0;
  // When, on the clock, the emulated time since the mode set was zero; later
  // by every time held.
  int64_t mode_set_ns_ = 0;
  // The ticks and delays since the mode set; time held does not count.
  int64_t emulated_ns_ = 0;
  int64_t tick_ = 0;
  bool graphics_ = false;
  bool quit_ = false;
};

}  // namespace platform
