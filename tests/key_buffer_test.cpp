// SPDX-License-Identifier: MIT
#include "platform/machine/key_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// A key with a code is read as that one byte; a key whose code is 0 takes two reads, the 0 and
// then its scan code. Three keys therefore give four bytes here, in the order they were pushed.
TEST(KeyBuffer, KeysWithoutACodeGiveZeroThenTheScanCode) {
  KeyBuffer keys;
  EXPECT_FALSE(keys.Available());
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
    // The scan codes run from 0x40 to 0x53, a different one for each key, so the last byte read
    // tells which keys were kept.
    keys.Push({0, static_cast<uint8_t>(0x40 + i)});
  }
  int bytes = 0;
  uint8_t last = 0;
  while (keys.Available()) {
    last = keys.Fetch();
    ++bytes;
  }
  EXPECT_EQ(bytes, 30) << "15 keys of two bytes each";
  // The fifteenth key has scan code 0x4E. A buffer that made room by discarding its oldest keys
  // would end with 0x53 instead.
  EXPECT_EQ(last, 0x40 + 14);
}

// Pause holds until the next key, which it takes; Print Screen never reaches
// the buffer and leaves a pause as it is.
TEST(KeyBuffer, PauseTakesTheNextKeyAndPrintScreenIsCounted) {
  KeyBuffer keys;
  keys.Push(MachineKey::Pause);
  EXPECT_TRUE(keys.Paused());
  // Pushed during the pause on purpose: neither one may end it, yet both have to be counted.
  keys.Push(MachineKey::PrintScreen);
  keys.Push(MachineKey::PrintScreen);
  EXPECT_TRUE(keys.Paused());
  keys.Push(Character('x'));
  EXPECT_FALSE(keys.Paused());
  EXPECT_FALSE(keys.Available()) << "the key that ended the pause reached the buffer";
  // The pause takes one key only, so the next one is buffered as usual.
  keys.Push(Character('y'));
  ASSERT_TRUE(keys.Available());
  EXPECT_EQ(keys.Fetch(), 'y');
  EXPECT_EQ(keys.TakePrintScreens(), 2);
  // Taking the count also resets it, so a second call finds nothing new.
  EXPECT_EQ(keys.TakePrintScreens(), 0);
  keys.Push(MachineKey::Pause);
  keys.Push(MachineKey::Pause);
  EXPECT_FALSE(keys.Paused()) << "a second Pause is the key that ends the first";
  EXPECT_FALSE(keys.Available());
}

// Typed text as the backends hand it to the key buffer, in the PC's code page.
struct CodePageCase {
  const char* name;
  std::string utf8;
  std::string codes;
};

void PrintTo(const CodePageCase& value, std::ostream* out) {
  *out << value.name;
}

class CodePageText : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageText, GivesTheCodePageBytes) {
  // The whole string is compared, so a character that should be dropped must leave no byte behind,
  // not even a placeholder.
  EXPECT_EQ(CodePage437Text(GetParam().utf8), GetParam().codes);
}

// The table covers both ends of the upper half, 0x80 and 0xFF, and characters of one to four
// bytes. The euro sign and the emoji vanish while the a and b around them stay. Tab, delete and
// U+0085 give nothing. Among the malformed bytes, the a after an unfinished 0xC3 still comes
// through. Some literals are split because a hex escape would otherwise take a following a or b as
// another digit.
INSTANTIATE_TEST_SUITE_P(Texts, CodePageText,
                         ::testing::Values(CodePageCase{"Ascii", "a ~", "a ~"},
                                           CodePageCase{"FirstOfTheTable", "\xc3\x87", "\x80"},
                                           CodePageCase{"AccentedLetter", "\xc3\xa9", "\x82"},
                                           CodePageCase{"SharpS", "\xc3\x9f", "\xe1"},
                                           CodePageCase{"ThreeByteCharacter", "\xe2\x96\x91",
                                                        "\xb0"},
                                           CodePageCase{"LastOfTheTable", "\xc2\xa0", "\xff"},
                                           CodePageCase{"OutsideTheCodePage",
                                                        "a\xe2\x82\xac\xf0\x9f\x98\x80"
                                                        "b",
                                                        "ab"},
                                           CodePageCase{"ControlCharacters", "\t\x7f\xc2\x85", ""},
                                           CodePageCase{"MalformedBytes",
                                                        "\xff\xc3"
                                                        "a\xe0\x80\x80",
                                                        "a"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
