// SPDX-License-Identifier: MIT
// The recording name pattern: a name holds one %d or %0Nd, or no '%' at all;
// anything else is refused, and an accepted pattern never yields a '%'.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/platform_error.h"
#include "platform/record/files/record_name.h"

namespace {

using fuzzing::Require;

// Tests the parser of recording names with arbitrary text. Each input ends in one of three ways: a
// numbered pattern, whose sample names CheckNumbering then checks part by part, no result, or a
// PlatformError. For the last two, the presence of '%' in the input decides whether the outcome
// was right.
constexpr int32_t WidestField = 18;

void CheckNumbering(const platform::NumberedName& numbered) {
  Require(numbered.width >= 0 && numbered.width <= WidestField, "the width lies in 0..18");
  // One digit, five digits and the 19 digits of the largest int64_t; the last is longer than the
  // widest field of 18, so a number that outgrows its field is tried at any width.
  for (const int64_t number : {int64_t{1}, int64_t{99999}, std::numeric_limits<int64_t>::max()}) {
    const std::string name = numbered.For(number);
    const std::string digits = std::to_string(number);
    // The field grows for a longer number and never cuts it: at width 5, 1 takes 5 places and
    // 9223372036854775807 takes 19.
    const size_t width = std::max(digits.size(), static_cast<size_t>(numbered.width));
    Require(name.size() == numbered.prefix.size() + width + numbered.suffix.size(),
            "the number fills the field");
    Require(name.starts_with(numbered.prefix) && name.ends_with(numbered.suffix),
            "prefix and suffix are kept");
    Require(name.substr(numbered.prefix.size(), width).ends_with(digits),
            "the number stands in the field");
    Require(name.find('%') == std::string::npos, "a frame's name holds no '%'");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name = fuzzing::AsText(data, size);
  try {
    const auto numbered = platform::ParseNumberedName(name);
    if (numbered) {
      CheckNumbering(*numbered);
    } else {
      Require(name.find('%') == std::string_view::npos, "a name with '%' is numbered or refused");
    }
  } catch (const platform::PlatformError& error) {
    Require(name.find('%') != std::string_view::npos, "only a '%' is refused");
    Require(std::string_view(error.what()).starts_with("--record="), "the refusal names --record");
  }
  return 0;
}
