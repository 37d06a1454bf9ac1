// SPDX-License-Identifier: MIT
// When each frame reached the window, for measuring the pace from outside:
// set VGAFLOW_TICK_LOG to a file name and every shown tick adds a line
// "TICK ELAPSED_NS LATENESS_NS", counted from the mode set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/machine/clock.h"
#include "platform/machine/refresh_rate.h"
#include "platform/machine/tick_schedule.h"

namespace platform {

class TickLog {
 public:
  // Opens the file that VGAFLOW_TICK_LOG names, if it is set; throws
  // PlatformError when it cannot. clock tells when frames are shown and must
  // outlive the log.
  TickLog(RefreshRate rate, Clock& clock);

  // The graphics mode was just set: ticks count from now.
  void Start();
  // The frame of this tick is being shown now.
  void Record(int64_t tick);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const TickSchedule schedule_;
  Clock& clock_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  int64_t origin_ns_ = 0;
};

}  // namespace platform
