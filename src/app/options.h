// SPDX-License-Identifier: MIT
// The command line: this port's --options, and the text left for the number rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/settings.h"

struct CommandLine {
  platform::Settings settings;
  int64_t cycle_limit = 0;        // 0: until Escape
  std::optional<int16_t> scheme;  // the colour scheme of every cycle; none: drawn
  bool calm = false;              // the flashing scheme shown as a smooth one
  bool help = false;
  bool version = false;
  // Every argument that is not an option, joined with single spaces, or the
  // value of --divisor.
  std::string number_text;
  std::optional<std::string> divisor_option;
};

// The parsed command line, or the one line that says what is wrong with it.
std::variant<CommandLine, std::string> ParseCommandLine(
    std::span<const std::string_view> arguments);

// The text of --help, listing every option, its descriptions wrapped to lines
// of at most width columns.
std::string UsageText(size_t width);
