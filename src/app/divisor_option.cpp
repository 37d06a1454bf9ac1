// SPDX-License-Identifier: MIT
#include "app/divisor_option.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int16_t DefaultDivisor = 2;
constexpr int16_t LargestDivisor = 256;

std::vector<std::string_view> SplitArguments(std::string_view text) {
  std::vector<std::string_view> arguments;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= 32) {
      ++at;
    }
    const size_t start = at;
    while (at < text.size() && static_cast<unsigned char>(text[at]) > 32) {
      ++at;
    }
    if (at > start) {
      arguments.push_back(text.substr(start, at - start));
    }
  }
  return arguments;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) {
    ++at;
  }
  return at;
}

// [sign] digits [. digits] [(e|E) [sign] digits], where the leading digits may
// be left out before a fraction; anything else converts to 0.
double ConvertNumber(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
  }
  const size_t whole_end = SkipDigits(text, at);
  bool has_digits = whole_end > at;
  at = whole_end;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction_end = SkipDigits(text, at + 1);
    if (fraction_end == at + 1) {
      return 0;
    }
    has_digits = true;
    at = fraction_end;
  }
  if (!has_digits) {
    return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      ++at;
    }
    const size_t exponent_end = SkipDigits(text, at);
    if (exponent_end == at) {
      return 0;
    }
    at = exponent_end;
  }
  if (at != text.size()) {
    return 0;
  }
  // The text is plain C-locale decimal now, so strtod reads it exactly;
  // out-of-range exponents give 0 or infinity, which the caller handles.
  return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace

int16_t ReadDivisorOption(std::string_view command_line) {
  const std::vector<std::string_view> arguments = SplitArguments(command_line);
  if (arguments.size() != 1) {
    return DefaultDivisor;
  }
  const double value = ConvertNumber(arguments[0]);
  if (!(value > 0)) {
    return DefaultDivisor;
  }
  // Rounding halves up; values whose rounded value leaves 1..256 are kept at the nearer end.
  if (value >= LargestDivisor) {
    return LargestDivisor;
  }
  return static_cast<int16_t>(std::max(1.0, std::round(value)));
}
