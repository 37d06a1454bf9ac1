// SPDX-License-Identifier: MIT
// The terminal's answers to the question the writer asks after each frame,
// taken out of its input before the keys are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A device status report: "are you well?", answered with ESC [ 0 n once the
// terminal has taken in everything before it.
constexpr std::string_view StatusQuestion = "\x1b[5n";
constexpr size_t StatusAnswerBytes = 4;

// Whether byte may stand at position (below StatusAnswerBytes) of an answer
// to StatusQuestion. Safe in a signal handler.
constexpr bool FitsStatusAnswer(size_t position, char byte) {
  return (position == 0 && byte == '\x1b') || (position == 1 && byte == '[') ||
         (position == 2 && (byte == '0' || byte == '3')) || (position == 3 && byte == 'n');
}

// Splits raw terminal input into the answers to a device status report
// (ESC [ 0 n, or ESC [ 3 n from a terminal that reports a fault) and
// everything else, which keeps its order. An answer may arrive in pieces, so
// a possible start of one at the end of the input is held back until more
// comes, or given on as it is once nothing more has come for HoldNs. Pure:
// time is passed in.
class AnswerFilter {
 public:
  static constexpr int64_t HoldNs = 40'000'000;

  // Takes the bytes read at now_ns (possibly none), appends the others to
  // rest and returns how many answers were complete among them.
  int Take(std::string_view bytes, int64_t now_ns, std::string& rest);

 private:
  std::string held_;
  int64_t held_since_ns_ = 0;
};

}  // namespace platform
