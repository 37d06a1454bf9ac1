// SPDX-License-Identifier: MIT
#include "platform/machine/random_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(RandomSource, SameReadingGivesTheSameSequence) {
  RandomSource a;
  RandomSource b;
  a.Seed(4'320'000);
  b.Seed(4'320'000);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(a.Below(256), b.Below(256));
  }
  b.Seed(4'320'001);
  int same = 0;
  for (int i = 0; i < 100; ++i) {
    same += a.Below(256) == b.Below(256);
  }
  // Unrelated draws from 256 values agree about 100 / 256 = 0.4 times in 100, so ten matches are
  // far beyond chance.
  EXPECT_LT(same, 10) << "neighbouring readings must not give near-identical sequences";
}

TEST(RandomSource, DrawsAreUniform) {
  RandomSource random;
  // The fixed seed makes the outcome repeatable, so the test cannot fail now and then by chance.
  random.Seed(0);
  for (const uint32_t n : {3u, 6u, 12u, 20u, 30u, 64u, 256u}) {
    constexpr int PerValue = 2000;
    std::vector<int> counts(n);
    for (uint32_t i = 0; i < n * PerValue; ++i) {
      const uint32_t value = random.Below(n);
      ASSERT_LT(value, n);
      ++counts[value];
    }
    // Chi-square against uniform; 99.9% quantiles for these degrees of freedom stay below 2n + 30.
    double chi_square = 0;
    for (int count : counts) {
      // A value drawn 2100 times, not 2000, adds 100 * 100 / 2000 = 5. The cast comes before the
      // product because a badly skewed count could overflow int when squared.
      chi_square += (count - PerValue) * double(count - PerValue) / PerValue;
    }
    EXPECT_LT(chi_square, 2.0 * n + 30) << "n = " << n;
  }
}

}  // namespace
}  // namespace platform
