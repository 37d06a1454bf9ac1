// SPDX-License-Identifier: MIT
// A progress line for a long headless recording, on a terminal.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/machine/clock.h"
#include "platform/machine/recorder.h"
#include "platform/settings.h"

namespace platform {

// Fed every frame like a recorder. Once the run has taken a few seconds of
// real time it keeps one line on fd (frames done, emulated time, speed against
// real time and, when the run's length is known, the time left at the speed so
// far), rewritten in place about twice a second and cleared at the end. It is
// only made when fd is a terminal.
class RecordingProgress final : public Recorder {
 public:
  // planned_ticks: the tick the run ends at, or 0 when that is not known.
  RecordingProgress(RefreshRate rate, int64_t planned_ticks, std::unique_ptr<Clock> real_time,
                    int fd);
  ~RecordingProgress() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  void Clear();

  const RefreshRate rate_;
  const int64_t planned_ticks_;
  const std::unique_ptr<Clock> real_time_;
  const int fd_;
  int64_t frames_ = 0;
  int64_t first_tick_ = -1;
  int64_t next_report_ns_;
  bool shown_ = false;
};

}  // namespace platform
