// SPDX-License-Identifier: MIT
#include "platform/window/window_id.h"

#include <charconv>
#include <limits>

namespace platform {

// Reads the whole text as one number, its base chosen by the prefix.
std::optional<uint32_t> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  // Wider than the result, so 0x100000000 parses and then fails the range check instead of being
  // cut to 0.
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || id == 0 ||
      id > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(id);
}

}  // namespace platform
