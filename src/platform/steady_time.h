// Monotonic time in nanoseconds, for measuring intervals outside the machine's clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

inline int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform
