// SPDX-License-Identifier: MIT
// The clock of the page: real time from the browser, sleeps that give the
// thread back to it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine/clock.h"

namespace platform {

// Monotonic real time (performance.now()). A sleep yields to the browser until
// the deadline: under ASYNCIFY the caller's stack is put away and the page
// keeps drawing, taking keys and resizing meanwhile. When the tab is hidden the
// browser wakes it late; callers that count ticks from deadlines skip the
// frames that could not be shown, so the schedule never drifts.
//
// Time zero is the first reading, which the machine takes when it sets the
// graphics mode: the page's start-up (compiling, the first draw) does not count,
// so the first cycle reads the start time of day, as a headless run does.
class WebClock final : public Clock {
 public:
  int64_t NowNs() override;
  void SleepUntilNs(int64_t deadline_ns) override;

 private:
  std::optional<double> origin_ms_;
};

}  // namespace platform
