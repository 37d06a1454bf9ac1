// SPDX-License-Identifier: MIT
#include "platform/window/tick_log.h"

#include <cstdlib>
#include <string>

#include "platform/platform_error.h"

namespace platform {

TickLog::TickLog(RefreshRate rate, Clock& clock) : schedule_(rate), clock_(clock) {
  const char* const path = std::getenv("VGAFLOW_TICK_LOG");
  if (path == nullptr || *path == '\0') {
    return;
  }
  file_.reset(std::fopen(path, "w"));
  if (!file_) {
    throw PlatformError(std::string("VGAFLOW_TICK_LOG=") + path + ": cannot write this file");
  }
}

void TickLog::Start() {
  origin_ns_ = clock_.NowNs();
}

void TickLog::Record(int64_t tick) {
  if (!file_) {
    return;
  }
  const int64_t elapsed_ns = clock_.NowNs() - origin_ns_;
  std::fprintf(file_.get(), "%lld %lld %lld\n", static_cast<long long>(tick),
               static_cast<long long>(elapsed_ns),
               static_cast<long long>(elapsed_ns - schedule_.OffsetNs(tick)));
}

}  // namespace platform
