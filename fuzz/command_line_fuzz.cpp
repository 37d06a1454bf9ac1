// SPDX-License-Identifier: MIT
// The command line: the input is cut at NUL bytes into arguments, as execve
// hands them over, and goes through the option parser and the number rule.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "app/divisor_option.h"
#include "app/message_line.h"
#include "app/options.h"
#include "fuzz_check.h"

namespace {

using fuzzing::Require;

// An accepted command line must have settings within their ranges and a number text that obeys the
// number rule; a refused one must give a short, printable message. The whole input also goes
// straight to the number rule, so ReadDivisorOption meets text, NUL bytes included, that the
// parser might never pass on. The first check that fails aborts the run.
constexpr int16_t DefaultDivisor = 2;
constexpr int16_t LargestDivisor = 256;
constexpr int32_t HundredthsPerDay = 24 * 60 * 60 * 100;
constexpr size_t LongestMessageLine = 1024;

// The arguments are views into the input, not copies. Two NULs in a row give an empty argument,
// but one at the very end adds none: "a\0" is just "a".
std::vector<std::string_view> SplitAtNul(std::string_view input) {
  std::vector<std::string_view> arguments;
  while (!input.empty()) {
    const size_t end = input.find('\0');
    arguments.push_back(input.substr(0, end));
    // Without the npos case, end + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return arguments;
}

// The divisor always lies in 1..256; a plain whole number gives itself, kept within.
void CheckNumberRule(std::string_view text) {
  const int16_t divisor = ReadDivisorOption(text);
  Require(divisor >= 1 && divisor <= LargestDivisor, "the divisor lies in 1..256");
  uint32_t whole = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
  // Text such as "12x", or digits too large for 32 bits, fails this test and also holds a digit,
  // so only the range check above applies to it.
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    // 0 gives 2 and 300 gives 256. The minimum is taken before narrowing, since 70000 cast
    // straight to int16_t would become 4464.
    const auto expected = whole == 0
                              ? DefaultDivisor
                              : static_cast<int16_t>(std::min<uint32_t>(whole, LargestDivisor));
    Require(divisor == expected, "a whole number gives itself, kept within 1..256");
  } else if (text.find_first_of("0123456789") == std::string_view::npos) {
    Require(divisor == DefaultDivisor, "text without a digit gives the default");
  }
}

void CheckSettings(const CommandLine& line) {
  const platform::Settings& settings = line.settings;
  Require(settings.scale >= 0 && settings.scale <= 16, "the scale lies in 0..16");
  const platform::RefreshRate& rate = settings.refresh;
  // Compares by multiplying, so fractional rates need no rounding: 60000/1001 passes as 60000 >=
  // 1001 and 60000 <= 1001000.
  Require(rate.denominator > 0 && rate.numerator >= rate.denominator &&
              rate.numerator <= 1000 * rate.denominator,
          "the refresh rate lies in 1..1000 Hz");
  Require(!settings.start_time_cs ||
              (*settings.start_time_cs >= 0 && *settings.start_time_cs < HundredthsPerDay),
          "the start time lies within one day");
  Require(line.cycle_limit >= 0 && settings.frame_limit >= 0, "limits are not negative");
  Require(!line.scheme || (*line.scheme >= 0 && *line.scheme < 12), "the scheme lies in 0..11");
  Require(settings.backend != platform::BackendChoice::Headless || line.help || line.version ||
              line.cycle_limit > 0 || settings.frame_limit > 0,
          "a headless run always ends");
}

void CheckMessage(std::string_view message) {
  Require(!message.empty(), "a refusal says why");
  const std::string line = MessageLine(message);
  Require(line.size() <= LongestMessageLine, "the message line stays short");
  for (const char c : line) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison without
    // the cast.
    Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
            "the message line holds no control bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzing::AsText(data, size);
  const std::vector<std::string_view> arguments = SplitAtNul(input);
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* line = std::get_if<CommandLine>(&parsed)) {
    CheckSettings(*line);
    CheckNumberRule(line->number_text);
  } else {
    CheckMessage(std::get<std::string>(parsed));
  }
  CheckNumberRule(input);
  return 0;
}
