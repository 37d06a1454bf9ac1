#include "platform/record/recording_progress.h"

#include <cstdio>
#include <string_view>

#include "platform/write_all.h"

namespace platform {

namespace {

constexpr int64_t QuietNs = 2'000'000'000;
constexpr int64_t ReportPeriodNs = 500'000'000;
constexpr double NsPerSecond = 1e9;

}  // namespace

RecordingProgress::RecordingProgress(RefreshRate rate, std::unique_ptr<Clock> real_time, int fd)
    : rate_(rate), real_time_(std::move(real_time)), fd_(fd), next_report_ns_(QuietNs) {}

RecordingProgress::~RecordingProgress() {
  Clear();
}

void RecordingProgress::AddFrame(const Frame& frame) {
  ++frames_;
  if (first_tick_ < 0) {
    first_tick_ = frame.tick - 1;
  }
  const int64_t now_ns = real_time_->NowNs();
  if (now_ns < next_report_ns_) {
    return;
  }
  next_report_ns_ = now_ns + ReportPeriodNs;
  const double emulated_s = static_cast<double>(frame.tick - first_tick_) *
                            static_cast<double>(rate_.denominator) /
                            static_cast<double>(rate_.numerator);
  const double speed = emulated_s / (static_cast<double>(now_ns) / NsPerSecond);
  char line[128];
  const int length = std::snprintf(
      line, sizeof line, "\rvgaflow: recording: %lld frames, %.1f s, %.1fx real time\033[K",
      static_cast<long long>(frames_), emulated_s, speed);
  // Best effort: a progress line that cannot be written is no reason to stop.
  WriteAll(fd_, std::string_view(line, static_cast<size_t>(length)));
  shown_ = true;
}

void RecordingProgress::Finish() {
  Clear();
}

void RecordingProgress::Clear() {
  if (shown_) {
    WriteAll(fd_, "\r\033[K");
    shown_ = false;
  }
}

}  // namespace platform
