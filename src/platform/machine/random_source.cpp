// SPDX-License-Identifier: MIT
#include "platform/machine/random_source.h"

namespace platform {

void RandomSource::Seed(uint32_t hundredths_since_midnight) {
  state_ = hundredths_since_midnight;
}

// SplitMix64: every seed, including 0, starts a full-quality stream.
uint64_t RandomSource::Next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint32_t RandomSource::Below(uint32_t n) {
  // Lemire's multiply-and-reject: draws falling in the short last bucket are redrawn.
  const uint32_t threshold = (0U - n) % n;
  for (;;) {
    const uint64_t product = (Next() >> 32) * n;
    if (static_cast<uint32_t>(product) >= threshold) {
      return static_cast<uint32_t>(product >> 32);
    }
  }
}

}  // namespace platform
