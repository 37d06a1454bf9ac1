// SPDX-License-Identifier: MIT
// The random source behind RandomBelow: a small, fast generator whose whole
// sequence follows from one clock reading.
#pragma once

#include <cstdint>

namespace platform {

class RandomSource {
 public:
  // Starts the sequence that belongs to this reading of the time of day.
  void Seed(uint32_t hundredths_since_midnight);
  // Uniform in 0..n - 1 for n >= 1, without modulo bias.
  uint32_t Below(uint32_t n);

 private:
  uint64_t Next();
  uint64_t state_ = 0;
};

}  // namespace platform
