// SPDX-License-Identifier: MIT
// The page's URL parameters as a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"

namespace platform {

struct PageOptions {
  CommandLine line;
  // Why a parameter was left at its default, or empty.
  std::string warning;
};

// ?divisor= is the text the number rule reads, as the words of a command line
// are; ?start= is --start-time. A start the command line would refuse leaves
// the real time of day, as when no start is given. A divisor never becomes an
// option, whatever it begins with.
PageOptions ReadPageOptions(std::optional<std::string_view> divisor,
                            std::optional<std::string_view> start);

}  // namespace platform
