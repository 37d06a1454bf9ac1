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
// browser wakes it late; the machine takes a long gap as time held, so the page
// goes on where it stopped and shows what a headless run from the same start
// shows. Time zero is the first reading.
class WebClock final : public Clock {
 public:
  int64_t NowNs() override;
  void SleepUntilNs(int64_t deadline_ns) override;

 private:
  std::optional<double> origin_ms_;
};

}  // namespace platform
