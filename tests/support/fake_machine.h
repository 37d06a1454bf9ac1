// SPDX-License-Identifier: MIT
// A machine that records what the display asks of it, for tests of the
// display's own routines.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "screen/machine.h"
#include "screen/services.h"

// Thrown by EndProgram, so a test can run the display up to its end.
struct ProgramEnded {};

// Holds its own copy of the colour table, since the span passed to SetDacBlock only borrows the
// caller's bytes.
struct DacTransfer {
  int16_t first;
  int16_t count;
  std::vector<uint8_t> table;
};

// Calls that drive the machine are noted in calls as short texts, in order, so a test can compare
// whole sequences. Answers come from the queues keys and draws, which the test fills, and the
// hooks can refill them while the display runs.
class FakeMachine final : public Machine {
 public:
  FakeMachine() { InstallMachine(*this); }

  void SetVideoMode(uint8_t mode) override { Note("mode " + std::to_string(mode)); }
  void SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table) override {
    Note("dac " + std::to_string(first) + " " + std::to_string(count));
    transfers.push_back({first, count, {table.begin(), table.end()}});
  }
  void WaitVerticalRetrace() override {
    Note("retrace");
    // Counted before the hook runs, so the hook gets 1 for the first retrace.
    ++retraces;
    if (on_retrace) {
      on_retrace(retraces);
    }
  }
  bool KeyAvailable() override {
    Note("key?");
    ++key_tests;
    // The hook runs before the queue is looked at, so a key it pushes is reported by this same
    // call.
    if (on_key_test) {
      on_key_test(key_tests);
    }
    return !keys.empty();
  }
  uint8_t FetchKey() override {
    Note("fetch");
    // keys must not be empty here, since front() on an empty deque is undefined.
    const uint8_t key = keys.front();
    keys.pop_front();
    return key;
  }
  void DelayMs(uint16_t ms) override {
    // Only noted and counted; no time passes.
    Note("delay " + std::to_string(ms));
    ++delays;
    if (on_delay) {
      on_delay(delays);
    }
  }
  void ReseedFromClock() override { Note("reseed"); }
  int16_t RandomBelow(int16_t n) override {
    Note("random " + std::to_string(n));
    // Without a scripted draw the answer is 0, which is below every positive n. Scripted draws are
    // returned as they are, not checked against n.
    if (draws.empty()) {
      return 0;
    }
    const int16_t value = draws.front();
    draws.pop_front();
    return value;
  }
  void SetForegroundColour(uint8_t colour) override { Note("fg " + std::to_string(colour)); }
  void SetBackgroundColour(uint8_t colour) override { Note("bg " + std::to_string(colour)); }
  void ClearTextScreen() override { Note("cls"); }
  void WriteText(std::string_view text) override { Note("text " + std::string(text)); }
  void EndLine() override { Note("endl"); }
  [[noreturn]] void EndProgram() override {
    Note("end");
    // The function may not return, so the exception is what gives control back to the test.
    throw ProgramEnded{};
  }
  // Events go to log alone, which keeps them out of the sequence in calls.
  void LogEvent(std::string_view event) override { log.emplace_back(event); }
  bool QuitRequested() const override { return false; }

  // Calls whose name starts with prefix, in order.
  std::vector<std::string> CallsStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls) {
      if (call.starts_with(prefix)) {
        found.push_back(call);
      }
    }
    return found;
  }

  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::vector<DacTransfer> transfers;
  std::deque<int16_t> draws;
  std::deque<uint8_t> keys;
  int64_t retraces = 0;
  int64_t key_tests = 0;
  int64_t delays = 0;
  // Hooks that let a test press keys at a chosen moment.
  std::function<void(int64_t)> on_retrace;
  std::function<void(int64_t)> on_key_test;
  std::function<void(int64_t)> on_delay;

 private:
  void Note(std::string call) { calls.push_back(std::move(call)); }
};
