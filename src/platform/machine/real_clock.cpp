// SPDX-License-Identifier: MIT
#include <time.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/machine/clock.h"
#include "platform/platform_error.h"

namespace platform {

namespace {

// Counts time from construction on the monotonic clock, so changing the system's date or time does
// not disturb a running schedule. Sleeps add the same origin back to reach an absolute deadline.
// The time of day is read separately, from the real-time clock.
constexpr int64_t NsPerSecond = 1'000'000'000;
constexpr int64_t NsPerHundredth = 10'000'000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * NsPerSecond + now.tv_nsec;
}

}  // namespace

RealClock::RealClock() : origin_ns_(MonotonicNs()) {}

int64_t RealClock::NowNs() {
  return MonotonicNs() - origin_ns_;
}

void RealClock::SleepUntilNs(int64_t deadline_ns) {
  const int64_t absolute_ns = origin_ns_ + deadline_ns;
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(absolute_ns / NsPerSecond);
  deadline.tv_nsec = static_cast<long>(absolute_ns % NsPerSecond);
  // EINTR ends the sleep early on purpose: the caller checks for a quit.
  const int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  // clock_nanosleep returns its error number instead of setting errno, so the returned value is
  // what gets tested and described.
  if (error != 0 && error != EINTR) {
    throw PlatformError(std::string("cannot wait for the next tick: ") + std::strerror(error));
  }
}

uint32_t LocalTimeOfDayCs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // The nanoseconds are cut to whole hundredths: 01:02:03.456 gives 3723 * 100 + 45 = 372345.
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / NsPerHundredth);
}

}  // namespace platform
