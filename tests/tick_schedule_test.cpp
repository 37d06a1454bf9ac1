// SPDX-License-Identifier: MIT
#include "platform/machine/tick_schedule.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TickSchedule, VgaTicksFallOnTheExactRate) {
  const TickSchedule schedule{RefreshRate{}};
  EXPECT_EQ(schedule.OffsetNs(0), 0);
  EXPECT_EQ(schedule.OffsetNs(1), 14'268'123);
  EXPECT_EQ(schedule.OffsetNs(125875), 1796'000'000'000);
  // A whole day of ticks stays exact, with no drift from rounding.
  EXPECT_EQ(schedule.OffsetNs(125875LL * 48), 1796LL * 48 * 1'000'000'000);
}

TEST(TickSchedule, NextTickIsStrictlyAfterTheMoment) {
  const TickSchedule schedule{RefreshRate{60, 1}};
  EXPECT_EQ(schedule.NextTickAfter(0), 1);
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5) - 1), 5);
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5)), 6);
  EXPECT_EQ(schedule.NextTickAfter(schedule.OffsetNs(5) + 4'000'000), 6);
}

}  // namespace
}  // namespace platform
