// SPDX-License-Identifier: MIT
#include "platform/web/page_options.h"

#include <array>
#include <variant>

namespace platform {

PageOptions ReadPageOptions(std::optional<std::string_view> divisor,
                            std::optional<std::string_view> start) {
  PageOptions options;
  if (start) {
    const std::string option = "--start-time=" + std::string(*start);
    const std::array<std::string_view, 1> arguments = {option};
    auto parsed = ParseCommandLine(arguments);
    if (auto* line = std::get_if<CommandLine>(&parsed)) {
      options.line = std::move(*line);
    } else {
      options.warning = std::get<std::string>(parsed);
    }
  }
  if (divisor) {
    options.line.number_text = std::string(*divisor);
  }
  return options;
}

}  // namespace platform
