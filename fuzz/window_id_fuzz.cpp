// SPDX-License-Identifier: MIT
// Window ids as --window-id and XSCREENSAVER_WINDOW hand them over: exactly
// the texts "0x" or "0X" and hexadecimal digits, or decimal digits, whose
// value is a non-zero 32-bit id, are read, as that value; an id written back
// either way reads as itself.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "platform/window/window_id.h"

namespace {

using fuzzing::Require;

constexpr uint64_t LargestId = 0xFFFFFFFF;

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (base == 16 && c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (base == 16 && c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The id a plain reading of the text gives, digit by digit.
std::optional<uint32_t> Reference(std::string_view text) {
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > LargestId) {
      return std::nullopt;
    }
  }
  if (value == 0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzing::AsText(data, size);
  const std::optional<uint32_t> id = platform::ParseWindowId(text);
  Require(id == Reference(text), "the id is the text's value, when it is a whole id");
  if (id) {
    for (const char* format : {"0x%x", "0X%X", "%u", "0x%08x"}) {
      char written[16];
      const int length = std::snprintf(written, sizeof written, format, *id);
      Require(platform::ParseWindowId(std::string_view(written, static_cast<size_t>(length))) == id,
              "an id written back reads as itself");
    }
  }
  return 0;
}
