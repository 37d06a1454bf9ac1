// SPDX-License-Identifier: MIT
#include "app/message_line.h"

namespace {

constexpr size_t HeadBytes = 120;
constexpr size_t TailBytes = 120;
constexpr std::string_view Elision = "...";

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

std::string Escaped(std::string_view text) {
  constexpr std::string_view Hex = "0123456789abcdef";
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      line += "\\x";
      line += Hex[byte >> 4];
      line += Hex[byte & 0xF];
    } else {
      line += c;
    }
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
