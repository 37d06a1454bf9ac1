// SPDX-License-Identifier: MIT
#include "platform/record/files/record_name.h"

#include "platform/platform_error.h"

namespace platform {

namespace {

// Checked after each digit, this also keeps the width from overflowing: it never passes 18 * 10 +
// 9.
constexpr int32_t WidestField = 18;

[[noreturn]] void Refuse(std::string_view name) {
  throw PlatformError("--record=" + std::string(name) +
                      ": a frame number is written as one %d or %0Nd, and no other '%'");
}

}  // namespace

// Width 5 turns 42 into "00042", while 1234567 keeps all its digits. Width 0, from a plain %d,
// pads nothing.
std::string NumberedName::For(int64_t number) const {
  std::string digits = std::to_string(number);
  if (static_cast<int32_t>(digits.size()) < width) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return prefix + digits + suffix;
}

// "out/f%05d.png" gives prefix "out/f", width 5 and suffix ".png".
std::optional<NumberedName> ParseNumberedName(std::string_view name) {
  const size_t percent = name.find('%');
  if (percent == std::string_view::npos) {
    return std::nullopt;
  }
  NumberedName numbered;
  numbered.prefix = std::string(name.substr(0, percent));
  size_t at = percent + 1;
  if (at < name.size() && name[at] == '0') {
    ++at;
    const size_t digits_start = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
      numbered.width = numbered.width * 10 + (name[at] - '0');
      if (numbered.width > WidestField) {
        Refuse(name);
      }
      ++at;
    }
    // A bare "%0d" has no width after its zero and is refused.
    if (at == digits_start) {
      Refuse(name);
    }
  }
  // This also refuses "%5d", since a width is read only after a zero.
  if (at >= name.size() || name[at] != 'd') {
    Refuse(name);
  }
  numbered.suffix = std::string(name.substr(at + 1));
  // A second field is refused here, and so is "%%" by the check above.
  if (numbered.suffix.find('%') != std::string::npos) {
    Refuse(name);
  }
  return numbered;
}

}  // namespace platform
