// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/exit_screen.h"
#include "support/fake_machine.h"

namespace {

// Runs ShowExitScreen against a FakeMachine that logs service calls as text and compares the whole
// log, so the order of calls counts as much as their content. CreditCalls gives the part that is
// the same whatever keys are waiting; the test appends the calls that depend on them.
std::vector<std::string> CreditCalls() {
  return {"mode 3",
          "bg 0",
          "fg 7",
          "cls",
          "fg 12",
          "text                          A f",
          "fg 14",
          "text VOK",
          "fg 12",
          "text ieware release",
          "endl",
          "endl",
          "endl",
          "fg 9",
          "text Ondrel V Kasmuth",
          "endl",
          "text Morvale, QN",
          "endl",
          "endl",
          "fg 15",
          "text " + std::string(71, '*'),
          "endl",
          "endl",
          "fg 7"};
}

TEST(ShowExitScreen, WritesTheCreditsThenDrainsEveryKeyAndEnds) {
  const std::vector<std::vector<uint8_t>> waiting = {{}, {'q'}, {0, 0x48}, {'a', 'b', 0x1B}};
  for (const auto& keys : waiting) {
    FakeMachine machine;
    machine.keys.assign(keys.begin(), keys.end());
    EXPECT_THROW(ShowExitScreen(), ProgramEnded);
    std::vector<std::string> expected = CreditCalls();
    // One test and one fetch per waiting byte: {0, 0x48} takes two pairs. The last test finds
    // nothing and is followed by the end.
    for (size_t i = 0; i < keys.size(); ++i) {
      expected.push_back("key?");
      expected.push_back("fetch");
    }
    expected.push_back("key?");
    expected.push_back("end");
    EXPECT_EQ(machine.calls, expected) << keys.size() << " keys waiting";
  }
}

}  // namespace
