// SPDX-License-Identifier: MIT
// The time base of the run: real time for the display backends, virtual time
// for headless runs.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // Nanoseconds since the clock was made.
  virtual int64_t NowNs() = 0;
  // Sleeps until NowNs() reaches deadline_ns; may return early when a signal
  // arrives, so that the caller can look at its quit flag.
  virtual void SleepUntilNs(int64_t deadline_ns) = 0;
};

// Monotonic real time; sleeps to absolute deadlines, so late wake-ups never
// add up. A sleep the system refuses throws PlatformError: waiting never
// turns into a spin.
class RealClock final : public Clock {
 public:
  RealClock();
  int64_t NowNs() override;
  void SleepUntilNs(int64_t deadline_ns) override;

 private:
  int64_t origin_ns_ = 0;
};

// The local time of day, in hundredths of a second since midnight.
uint32_t LocalTimeOfDayCs();

// Time that moves only when the program waits: every run from the same start is identical.
class VirtualClock final : public Clock {
 public:
  int64_t NowNs() override { return now_ns_; }
  void SleepUntilNs(int64_t deadline_ns) override;

 private:
  int64_t now_ns_ = 0;
};

}  // namespace platform
