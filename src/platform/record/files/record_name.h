// SPDX-License-Identifier: MIT
// Output names with a frame number in them, such as "out/f%05d.png".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A name split around its one number field: %d, or %0Nd for N digits at least.
struct NumberedName {
  std::string prefix;
  int32_t width = 0;
  std::string suffix;

  std::string For(int64_t number) const;
};

// The numbered form of a name, or nothing when it holds no '%'. Throws
// PlatformError for any other use of '%', so the name is never a format.
std::optional<NumberedName> ParseNumberedName(std::string_view name);

}  // namespace platform
