#include "platform/key_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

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
    keys.Push({0, static_cast<uint8_t>(0x40 + i)});
  }
  int bytes = 0;
  uint8_t last = 0;
  while (keys.Available()) {
    last = keys.Fetch();
    ++bytes;
  }
  EXPECT_EQ(bytes, 30) << "15 keys of two bytes each";
  EXPECT_EQ(last, 0x40 + 14);
}

}  // namespace
}  // namespace platform
