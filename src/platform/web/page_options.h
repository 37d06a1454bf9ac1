// SPDX-License-Identifier: MIT
// The page's URL parameters as a command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace platform {

// The longest parameter taken, in bytes: far more than a start time or any
// divisor a command line would be given, and little for the page to copy.
constexpr size_t LongestPageParameter = 256;

struct PageOptions {
  CommandLine line;
  // Why each parameter left at its default was refused, naming it as the address does.
  std::vector<std::string> warnings;
};

// ?divisor= is the text the number rule reads, as the words of a command line
// are; ?start= is --start-time. A start the command line would refuse leaves
// the real time of day, as when no start is given. A divisor never becomes an
// option, whatever it begins with. ?calm=1 is --calm and ?calm=0 leaves it
// out; without it, the run is calm as the page chose (page_calm): when the
// browser asks for reduced motion, or as its notice was answered. A
// parameter holding a control character, or longer than LongestPageParameter,
// is refused and left at its default.
PageOptions ReadPageOptions(std::optional<std::string_view> divisor,
                            std::optional<std::string_view> start,
                            std::optional<std::string_view> calm = std::nullopt,
                            bool page_calm = false);

}  // namespace platform
