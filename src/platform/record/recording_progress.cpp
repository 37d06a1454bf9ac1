// SPDX-License-Identifier: MIT
#include "platform/record/recording_progress.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/posix/write_all.h"

namespace platform {

namespace {

constexpr int64_t QuietNs = 2'000'000'000;
constexpr int64_t ReportPeriodNs = 500'000'000;
constexpr double NsPerSecond = 1e9;
constexpr long long SecondsPerHour = 3600;

// ", H:MM:SS left" or ", M:SS left", to the nearest second.
std::string TimeLeft(double seconds) {
  // Rounding comes before the choice of form, so 3599.6 s becomes 3600 and prints as 1:00:00, not
  // 60:00. Likewise 3725 s gives 1:02:05 and 125 s gives 2:05.
  const auto whole = static_cast<long long>(std::llround(seconds));
  char text[48];
  if (whole >= SecondsPerHour) {
    std::snprintf(text, sizeof text, ", %lld:%02lld:%02lld left", whole / SecondsPerHour,
                  whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, ", %lld:%02lld left", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

RecordingProgress::RecordingProgress(RefreshRate rate, int64_t planned_ticks,
                                     std::unique_ptr<Clock> real_time, int fd)
    : rate_(rate),
      planned_ticks_(planned_ticks),
      real_time_(std::move(real_time)),
      fd_(fd),
      next_report_ns_(QuietNs) {}

RecordingProgress::~RecordingProgress() {
  Clear();
}

void RecordingProgress::AddFrame(const Frame& frame) {
  ++frames_;
  if (first_tick_ < 0) {
    // One tick earlier, so that the first frame counts as a full tick and the division for the
    // time left does not start from zero.
    first_tick_ = frame.tick - 1;
  }
  const int64_t now_ns = real_time_->NowNs();
  // The clock is taken to count from the start of the run: its reading is compared with QuietNs
  // here and used as the elapsed time below, where it is thus at least two seconds.
  if (now_ns < next_report_ns_) {
    return;
  }
  // Counted from now, not from the missed due time, so a long stall is followed by one report and
  // not a burst.
  next_report_ns_ = now_ns + ReportPeriodNs;
  const double emulated_s = static_cast<double>(frame.tick - first_tick_) *
                            static_cast<double>(rate_.denominator) /
                            static_cast<double>(rate_.numerator);
  const double real_s = static_cast<double>(now_ns) / NsPerSecond;
  const double speed = emulated_s / real_s;
  char counts[128];
  std::snprintf(counts, sizeof counts, "\rvgaflow: recording: %lld frames, %.1f s, %.1fx real time",
                static_cast<long long>(frames_), emulated_s, speed);
  std::string line = counts;
  // A planned length of 0 fails this test and leaves the estimate out. Otherwise 300 ticks done in
  // 3 s with 700 to go give 700 * 3 / 300 = 7 s.
  if (frame.tick < planned_ticks_) {
    line += TimeLeft(static_cast<double>(planned_ticks_ - frame.tick) * real_s /
                     static_cast<double>(frame.tick - first_tick_));
  }
  // Erases what a longer earlier line left behind the new text.
  line += "\033[K";
  // Best effort: a progress line that cannot be written is no reason to stop.
  WriteAll(fd_, line);
  shown_ = true;
}

void RecordingProgress::Finish() {
  Clear();
}

void RecordingProgress::Clear() {
  // Both Finish and the destructor come here; the flag makes the second call do nothing.
  if (shown_) {
    WriteAll(fd_, "\r\033[K");
    shown_ = false;
  }
}

}  // namespace platform
