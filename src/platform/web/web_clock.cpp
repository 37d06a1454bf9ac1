// SPDX-License-Identifier: MIT
#include "platform/web/web_clock.h"

#include <cmath>

#include <emscripten.h>

namespace platform {

namespace {

constexpr double NsPerMs = 1e6;

}  // namespace

int64_t WebClock::NowNs() {
  const double now_ms = emscripten_get_now();
  if (!origin_ms_) {
    origin_ms_ = now_ms;
  }
  return static_cast<int64_t>((now_ms - *origin_ms_) * NsPerMs);
}

void WebClock::SleepUntilNs(int64_t deadline_ns) {
  const int64_t remaining_ns = deadline_ns - NowNs();
  if (remaining_ns <= 0) {
    return;
  }
  // Whole milliseconds, rounded up: a timer that fires before the deadline
  // would only make the caller sleep again.
  emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(remaining_ns) / NsPerMs)));
}

}  // namespace platform
