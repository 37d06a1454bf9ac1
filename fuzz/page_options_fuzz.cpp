// SPDX-License-Identifier: MIT
// The page's parameters: any ?divisor= and ?start= are taken or refused
// whole. A divisor is taken, as the number rule's text, exactly when it has
// no control character and is at most LongestPageParameter bytes; a start is
// taken exactly as --start-time takes it; each refusal is one warning naming
// the page's parameter; nothing else of the command line takes effect.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "platform/web/page_options.h"

namespace {

using fuzzing::Require;

bool Takeable(std::string_view value) {
  if (value.size() > platform::LongestPageParameter) {
    return false;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      return false;
    }
  }
  return true;
}

// The start time the command line's --start-time gives, if it takes the value.
std::optional<std::optional<int32_t>> CommandLineStart(std::string_view start) {
  const std::string option = "--start-time=" + std::string(start);
  const std::array<std::string_view, 1> arguments = {option};
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* line = std::get_if<CommandLine>(&parsed)) {
    return line->settings.start_time_cs;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  // The first byte tells which parameters the address has; the next two where
  // the rest is cut into the divisor and the start.
  const bool has_divisor = (data[0] & 1) != 0;
  const bool has_start = (data[0] & 2) != 0;
  const std::string_view rest = fuzzing::AsText(data + 3, size - 3);
  const size_t cut = (size_t{data[1]} | size_t{data[2]} << 8) % (rest.size() + 1);
  const std::optional<std::string_view> divisor =
      has_divisor ? std::optional(rest.substr(0, cut)) : std::nullopt;
  const std::optional<std::string_view> start =
      has_start ? std::optional(rest.substr(cut)) : std::nullopt;

  const platform::PageOptions options = platform::ReadPageOptions(divisor, start);
  size_t expected_warnings = 0;
  for (const std::string& warning : options.warnings) {
    Require(warning.starts_with("divisor=") || warning.starts_with("start="),
            "a warning names the page's parameter");
  }
  if (divisor) {
    const bool taken = Takeable(*divisor);
    Require(options.line.number_text == (taken ? *divisor : std::string_view()),
            "a divisor is taken whole, or not at all");
    expected_warnings += taken ? 0 : 1;
  } else {
    Require(options.line.number_text.empty(), "no divisor gives the default");
  }
  if (start) {
    const auto by_command_line = Takeable(*start) ? CommandLineStart(*start) : std::nullopt;
    Require(options.line.settings.start_time_cs == by_command_line.value_or(std::nullopt),
            "a start is taken as --start-time takes it, or not at all");
    expected_warnings += by_command_line ? 0 : 1;
  } else {
    Require(!options.line.settings.start_time_cs, "no start gives the time of day");
  }
  Require(options.warnings.size() == expected_warnings, "each refusal is one warning");
  Require(options.line.settings.frame_limit == 0 && options.line.cycle_limit == 0 &&
              options.line.settings.record.empty() && !options.line.help && !options.line.version,
          "nothing else of the command line takes effect");
  return 0;
}
