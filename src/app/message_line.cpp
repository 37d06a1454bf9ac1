// SPDX-License-Identifier: MIT
#include "app/message_line.h"

#include <array>
#include <cstdint>

namespace {

constexpr size_t HeadBytes = 120;
constexpr size_t TailBytes = 120;
constexpr std::string_view Elision = "...";

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence of length at text's start, when it is
// one (no overlong form, no surrogate); -1 when it is not.
int32_t CodePoint(std::string_view text, size_t length) {
  constexpr std::array<int32_t, 5> Smallest = {0, 0, 0x80, 0x800, 0x10000};
  if (length < 2 || text.size() < length) {
    return -1;
  }
  int32_t code = static_cast<unsigned char>(text[0]) & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      return -1;
    }
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  const bool valid =
      code >= Smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return valid ? code : -1;
}

size_t SequenceLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// What a terminal would take for a command rather than text: C0 and C1
// controls, DEL, and the marks that reorder the text after them.
bool IsControl(int32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void AppendEscaped(std::string& line, std::string_view bytes) {
  constexpr std::string_view Hex = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    line += "\\x";
    line += Hex[byte >> 4];
    line += Hex[byte & 0xF];
  }
}

// Controls written as \xNN for each of their bytes, whether they come as one
// byte (a raw 0x9B, which 8-bit terminals take for CSI) or in UTF-8 (U+009B).
// Other bytes, in UTF-8 or not, stand as they are.
std::string Escaped(std::string_view text) {
  std::string line;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = SequenceLength(lead);
    const int32_t code = length == 1 ? lead : CodePoint(text.substr(at), length);
    const size_t taken = code < 0 ? 1 : length;
    const int32_t shown = code < 0 ? lead : code;
    if (IsControl(shown)) {
      AppendEscaped(line, text.substr(at, taken));
    } else {
      line += text.substr(at, taken);
    }
    at += taken;
  }
  return line;
}

}  // namespace

std::string MessageLine(std::string_view message) {
  if (message.size() <= HeadBytes + TailBytes + Elision.size()) {
    return Escaped(message);
  }
  // Cut at character starts, so no UTF-8 sequence is split.
  size_t head_end = HeadBytes;
  while (head_end > 0 && IsContinuation(static_cast<unsigned char>(message[head_end]))) {
    --head_end;
  }
  size_t tail_start = message.size() - TailBytes;
  while (tail_start < message.size() &&
         IsContinuation(static_cast<unsigned char>(message[tail_start]))) {
    ++tail_start;
  }
  return Escaped(message.substr(0, head_end)) + std::string(Elision) +
         Escaped(message.substr(tail_start));
}
