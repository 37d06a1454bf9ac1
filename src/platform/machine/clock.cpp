// SPDX-License-Identifier: MIT
#include "platform/machine/clock.h"

#include <time.h>

#include <algorithm>

namespace platform {

namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;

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
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

void VirtualClock::SleepUntilNs(int64_t deadline_ns) {
  now_ns_ = std::max(now_ns_, deadline_ns);
}

}  // namespace platform
