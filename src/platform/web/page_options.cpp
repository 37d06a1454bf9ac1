// SPDX-License-Identifier: MIT
#include "platform/web/page_options.h"

#include <array>
#include <variant>

namespace platform {

namespace {

// C0 controls, DEL, and the C1 controls in their UTF-8 form.
bool HoldsControl(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const bool c1 = byte == 0xC2 && i + 1 < value.size() &&
                    static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(value[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      return true;
    }
  }
  return false;
}

// Why the parameter name=value cannot be taken at all, or empty.
std::string Refusal(std::string_view name, std::string_view value) {
  const std::string given = std::string(name) + "=" + std::string(value) + ": expected ";
  if (value.size() > LongestPageParameter) {
    return given + "at most " + std::to_string(LongestPageParameter) + " bytes";
  }
  if (HoldsControl(value)) {
    return given + "no control characters";
  }
  return {};
}

}  // namespace

PageOptions ReadPageOptions(std::optional<std::string_view> divisor,
                            std::optional<std::string_view> start,
                            std::optional<std::string_view> calm, bool page_calm) {
  PageOptions options;
  // The start goes first because a successful parse replaces the whole of options.line; a divisor
  // or calm set earlier would be lost.
  if (start) {
    std::string refused = Refusal("start", *start);
    if (refused.empty()) {
      constexpr std::string_view Option = "--start-time";
      const std::string option = std::string(Option) + "=" + std::string(*start);
      const std::array<std::string_view, 1> arguments = {option};
      auto parsed = ParseCommandLine(arguments);
      // The reason must begin with the option's name: its first 12 characters are cut off and
      // "start" put in their place.
      if (auto* line = std::get_if<CommandLine>(&parsed)) {
        options.line = std::move(*line);
      } else {
        // The command line's reason, told of the page's parameter.
        refused = "start" + std::get<std::string>(parsed).substr(Option.size());
      }
    }
    if (!refused.empty()) {
      options.warnings.push_back(std::move(refused));
    }
  }
  if (divisor) {
    std::string refused = Refusal("divisor", *divisor);
    if (refused.empty()) {
      // Kept as text and not checked as a number here, so a divisor such as "abc" brings no
      // warning from this function.
      options.line.number_text = std::string(*divisor);
    } else {
      options.warnings.push_back(std::move(refused));
    }
  }
  options.line.calm = page_calm;
  if (calm) {
    if (*calm == "1" || *calm == "0") {
      options.line.calm = *calm == "1";
    } else {
      // Any value but "0" or "1" leaves page_calm in force. Length and control characters are
      // reported first; "calm=2" passes both checks and gets the message about 0 or 1.
      std::string refused = Refusal("calm", *calm);
      options.warnings.push_back(refused.empty()
                                     ? "calm=" + std::string(*calm) + ": expected 0 or 1"
                                     : std::move(refused));
    }
  }
  return options;
}

}  // namespace platform
