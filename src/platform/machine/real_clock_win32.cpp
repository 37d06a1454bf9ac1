// SPDX-License-Identifier: MIT
// Real time on Windows: the performance counter, and a high-resolution
// waitable timer for the sleeps, which the default timer would round up to
// the scheduler's 15.6 ms, slower than a tick.
#include <windows.h>

#include <array>
#include <string>

#include "platform/machine/clock.h"
#include "platform/platform_error.h"
#include "platform/posix/write_all.h"
#include "platform/win32/quit_wake.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

namespace {

constexpr int64_t NsPerHundredth = 10'000'000;
constexpr int64_t NsPerTimerUnit = 100;

[[noreturn]] void ThrowWaitFailed() {
  throw PlatformError("cannot wait for the next tick: Windows error " +
                      std::to_string(GetLastError()));
}

// One timer for the process, closed when it ends. Windows before 10 1803 has
// no high-resolution timer: there the scheduler's period is raised instead.
class SleepTimer {
 public:
  SleepTimer() {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    if (handle_ == nullptr) {
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      raised_period_ = handle_ != nullptr && timeBeginPeriod(1) == TIMERR_NOERROR;
    }
  }
  SleepTimer(const SleepTimer&) = delete;
  SleepTimer& operator=(const SleepTimer&) = delete;
  ~SleepTimer() {
    if (raised_period_) {
      timeEndPeriod(1);
    }
    if (handle_ != nullptr) {
      CloseHandle(handle_);
    }
  }

  // Sleeps for left_ns or until a quit; throws PlatformError when Windows refuses.
  void Sleep(int64_t left_ns) {
    if (handle_ == nullptr) {
      ThrowWaitFailed();
    }
    LARGE_INTEGER due{};
    due.QuadPart = -((left_ns + NsPerTimerUnit - 1) / NsPerTimerUnit);
    if (SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) == 0) {
      ThrowWaitFailed();
    }
    const std::array<HANDLE, 2> handles = {handle_, QuitWakeEvent()};
    const DWORD woken = WaitForMultipleObjects(2, handles.data(), FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0 && woken != WAIT_OBJECT_0 + 1) {
      ThrowWaitFailed();
    }
  }

 private:
  HANDLE handle_ = nullptr;
  bool raised_period_ = false;
};

}  // namespace

RealClock::RealClock() : origin_ns_(MonotonicNowNs()) {}

int64_t RealClock::NowNs() {
  return MonotonicNowNs() - origin_ns_;
}

void RealClock::SleepUntilNs(int64_t deadline_ns) {
  static SleepTimer timer;
  const int64_t left_ns = deadline_ns - NowNs();
  if (left_ns > 0) {
    timer.Sleep(left_ns);
  }
}

uint32_t LocalTimeOfDayCs() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return static_cast<uint32_t>(((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 100 +
                               local.wMilliseconds * 1'000'000 / NsPerHundredth);
}

}  // namespace platform
