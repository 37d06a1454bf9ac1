// SPDX-License-Identifier: MIT
// What stands behind the services: the emulated adapter with its clocks,
// keyboard and console, or a fake of it in tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  virtual ~Machine() = default;

  virtual void SetVideoMode(uint8_t mode) = 0;
  virtual void SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table) = 0;
  virtual void WaitVerticalRetrace() = 0;
  virtual bool KeyAvailable() = 0;
  virtual uint8_t FetchKey() = 0;
  virtual void DelayMs(uint16_t ms) = 0;
  virtual void ReseedFromClock() = 0;
  virtual int16_t RandomBelow(int16_t n) = 0;
  virtual void SetForegroundColour(uint8_t colour) = 0;
  virtual void SetBackgroundColour(uint8_t colour) = 0;
  virtual void ClearTextScreen() = 0;
  virtual void WriteText(std::string_view text) = 0;
  virtual void EndLine() = 0;
  [[noreturn]] virtual void EndProgram() = 0;
  virtual void LogEvent(std::string_view event) = 0;
  // True once the user asked to quit (window closed, SIGINT, SIGTERM, frame limit).
  virtual bool QuitRequested() const = 0;
};

// The machine the services use from now on; it must outlive every service call.
void InstallMachine(Machine& machine);
