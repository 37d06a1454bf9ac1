/*
 * Checks small pieces of the platform layer against worked numbers: key bytes read back in order,
 * tick times in whole nanoseconds, seeded random draws, six-bit levels scaled to eight bits, and
 * numbered frame names. The tests build their own objects and share no state, so they can run in
 * any order. ParseNumberedName is expected to end in one of three ways: a value that makes frame
 * names, an empty result, or a PlatformError.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/key_buffer.h"
#include "platform/platform_error.h"
#include "platform/random_source.h"
#include "platform/record/record_name.h"
#include "platform/tick_schedule.h"

namespace platform {
namespace {

TEST(KeyBuffer, KeysWithoutACodeGiveZeroThenTheScanCode) {
  KeyBuffer keys;
  EXPECT_FALSE(keys.Available());
  // A key is a character code and a scan code: {'a', 0} reads back as one byte, while {0, 0x3B}
  // takes two fetches, 0 and then 0x3B.
  keys.Push({'a', 0});
  keys.Push({0, 0x3B});
  keys.Push({0x1B, 0});
  std::vector<int> read;
  while (keys.Available()) {
    read.push_back(keys.Fetch());
  }
  EXPECT_EQ(read, (std::vector<int>{'a', 0, 0x3B, 0x1B}));
}

TEST(KeyBuffer, HoldsFifteenKeysAndDropsTheRest) {
  KeyBuffer keys;
  for (int i = 0; i < 20; ++i) {
    keys.Push({0, static_cast<uint8_t>(0x40 + i)});
  }
  int bytes = 0;
  uint8_t last = 0;
  while (keys.Available()) {
    last = keys.Fetch();
    ++bytes;
  }
  EXPECT_EQ(bytes, 30) << "15 keys of two bytes each";
  // The keys kept are the first 15, i from 0 to 14, so a full buffer turns new keys away and does
  // not overwrite old ones.
  EXPECT_EQ(last, 0x40 + 14);
}

TEST(TickSchedule, VgaTicksFallOnTheExactRate) {
  const TickSchedule schedule{RefreshRate{}};
  EXPECT_EQ(schedule.OffsetNs(0), 0);
  // 1796 s / 125875 is about 14,268,123.138 ns, given in whole nanoseconds. Adding up that rounded
  // step 125,875 times would fall 17,375 ns short of the next value, so an offset has to be
  // computed from the tick number itself.
  EXPECT_EQ(schedule.OffsetNs(1), 14'268'123);
  EXPECT_EQ(schedule.OffsetNs(125875), 1796'000'000'000);
  // A whole day of ticks stays exact, with no drift from rounding.
  EXPECT_EQ(schedule.OffsetNs(125875LL * 48), 1796LL * 48 * 1'000'000'000);
}

TEST(TickSchedule, NextTickIsStrictlyAfterTheMoment) {
  const TickSchedule schedule{RefreshRate{60, 1}};
  EXPECT_EQ(schedule.NextTickAfter(0), 1);
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5) - 1), 5);
  // Tick 5 lies at 83,333,333.3 ns but its offset is 83,333,333. Dividing that back gives just
  // under 5 periods, so rounding down and adding one would answer 5 here, not 6.
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5)), 6);
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5) + 4'000'000), 6);
}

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
  EXPECT_LT(same, 10) << "neighbouring readings must not give near-identical sequences";
}

TEST(RandomSource, DrawsAreUniform) {
  RandomSource random;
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
      chi_square += (count - PerValue) * double(count - PerValue) / PerValue;
    }
    EXPECT_LT(chi_square, 2.0 * n + 30) << "n = " << n;
  }
}

TEST(EightBitLevel, MatchesTheRoundedScaleOverAllSixBitLevels) {
  for (int v = 0; v < 64; ++v) {
    // The scale equals v * 85 / 21, which never lands on a half, so exactly one integer passes per
    // level: 32 gives 129.52 and must become 130.
    const double exact = v * 255.0 / 63.0;
    EXPECT_LE(std::abs(EightBitLevel(static_cast<uint8_t>(v)) - exact), 0.5) << v;
  }
  EXPECT_EQ(EightBitLevel(63), 255);
}

struct NameCase {
  std::string name;
  bool numbered;
  std::string frame_12;  // the name of frame 12
};

class RecordNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RecordNameTest, NumbersFramesOnlyThroughOneField) {
  const NameCase& c = GetParam();
  const auto numbered = ParseNumberedName(c.name);
  ASSERT_EQ(numbered.has_value(), c.numbered);
  if (numbered) {
    EXPECT_EQ(numbered->For(12), c.frame_12);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, RecordNameTest,
                         testing::Values(NameCase{"out/f%05d.png", true, "out/f00012.png"},
                                         NameCase{"f%d.png", true, "f12.png"},
                                         NameCase{"%01d", true, "12"},
                                         NameCase{"last.png", false, ""}),
                         [](const testing::TestParamInfo<NameCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST(RecordName, RefusesEveryOtherUseOfPercent) {
  for (const char* name : {"%s%n.png", "f%5d.png", "f%0d.png", "f%d%d.png", "%", "f%%.png",
                           "f%x.png", "f%-5d.png", "f%099999999999999999999d.png", "f%d%.png"}) {
    EXPECT_THROW(ParseNumberedName(name), PlatformError) << name;
  }
}

}  // namespace
}  // namespace platform
