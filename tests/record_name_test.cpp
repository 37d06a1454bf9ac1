// SPDX-License-Identifier: MIT
#include "platform/record/files/record_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_error.h"
#include "support/case_name.h"

namespace platform {
namespace {

struct NameCase {
  std::string name;
  bool numbered;
  std::string frame_12;  // the name of frame 12
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failing case prints as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.name);
}

class RecordNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RecordNameTest, NumbersFramesOnlyThroughOneField) {
  const NameCase& c = GetParam();
  const auto numbered = ParseNumberedName(c.name);
  // Checked before For is called: a name without a percent sign, such as last.png, gives an empty
  // result, and its frame_12 is not compared.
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
                           return SpelledName(info.param.name);
                         });

// %d and a zero-padded width such as %05d are accepted, once per name: %5d lacks the zero, %0d
// lacks the width, and %% is no escape. The overlong width must end in PlatformError too.
TEST(RecordName, RefusesEveryOtherUseOfPercent) {
  for (const char* name : {"%s%n.png", "f%5d.png", "f%0d.png", "f%d%d.png", "%", "f%%.png",
                           "f%x.png", "f%-5d.png", "f%099999999999999999999d.png", "f%d%.png"}) {
    EXPECT_THROW(ParseNumberedName(name), PlatformError) << name;
  }
}

}  // namespace
}  // namespace platform
