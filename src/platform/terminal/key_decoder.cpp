// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace platform {

namespace {

// The terminal's Delete byte, which the Backspace key sends.
constexpr uint8_t Delete = 0x7F;
constexpr uint8_t Unmapped = '?';

// The characters of code page 437 from 0x80 on, as Unicode code points.
constexpr std::array<char32_t, 128> CodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// How many bytes a sequence took, or nothing while it needs more bytes.
using Consumed = std::optional<size_t>;

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

uint8_t CodePage437(char32_t code_point) {
  if (code_point < 0x80) {
    return static_cast<uint8_t>(code_point);
  }
  const auto* found = std::find(CodePage437High.begin(), CodePage437High.end(), code_point);
  if (found == CodePage437High.end()) {
    return Unmapped;
  }
  return static_cast<uint8_t>(0x80 + (found - CodePage437High.begin()));
}

// The key of a final letter shared by CSI and SS3 sequences (cursor keys,
// Home, End, F1..F4), or 0.
uint8_t LetterKeyScanCode(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return ScanUp;
    case 'B':
      return ScanDown;
    case 'C':
      return ScanRight;
    case 'D':
      return ScanLeft;
    case 'H':
      return ScanHome;
    case 'F':
      return ScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ScanF(1 + (final_byte - 'P'));
    case 'Z':
      return ScanShiftTab;
    default:
      return 0;
  }
}

// The key of "CSI number ~", or 0.
uint8_t TildeKeyScanCode(int number) {
  switch (number) {
    case 1:
    case 7:
      return ScanHome;
    case 2:
      return ScanInsert;
    case 3:
      return ScanDelete;
    case 4:
    case 8:
      return ScanEnd;
    case 5:
      return ScanPageUp;
    case 6:
      return ScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return ScanF(1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return ScanF(6 + (number - 17));
    case 23:
      return ScanF(11);
    case 24:
      return ScanF(12);
    default:
      return 0;
  }
}

void PushScanCode(uint8_t scan_code, std::vector<PcKey>& keys) {
  if (scan_code != 0) {
    keys.push_back(Extended(scan_code));
  }
}

// After "ESC [": parameters and intermediates, then one final byte. Unknown
// sequences are swallowed whole; one broken off by another byte is dropped.
Consumed ControlSequence(std::string_view input, std::vector<PcKey>& keys) {
  constexpr size_t Start = 2;
  if (input.size() > Start && input[Start] == '[') {
    // The Linux console's F1..F5: "ESC [ [ A" to "ESC [ [ E".
    if (input.size() == Start + 1) {
      return std::nullopt;
    }
    const auto letter = static_cast<uint8_t>(input[Start + 1]);
    if (letter >= 'A' && letter <= 'E') {
      PushScanCode(ScanF(1 + (letter - 'A')), keys);
    }
    return Start + 2;
  }
  size_t at = Start;
  // A private marker first: the terminal answering a question (its
  // attributes, its graphics), never a key.
  const bool answer = input.size() > Start && static_cast<uint8_t>(input[Start]) >= 0x3C &&
                      static_cast<uint8_t>(input[Start]) <= 0x3F;
  int first_number = 0;
  bool in_first_number = true;
  while (at < input.size()) {
    const auto byte = static_cast<uint8_t>(input[at]);
    if (byte >= 0x40 && byte <= 0x7E) {
      // "CSI 4 ; height ; width t" and the like tell sizes; no key ends in t.
      if (!answer && byte != 't') {
        PushScanCode(byte == '~' ? TildeKeyScanCode(first_number) : LetterKeyScanCode(byte), keys);
      }
      return at + 1;
    }
    if (byte < 0x20 || byte > 0x3F) {
      return at;
    }
    if (in_first_number && IsDigit(byte)) {
      first_number = std::min(first_number * 10 + (byte - '0'), 1000);
    } else {
      in_first_number = false;
    }
    ++at;
  }
  return std::nullopt;
}

// After "ESC O": the keys of application cursor mode and F1..F4, possibly
// with modifier digits before the letter.
Consumed SingleShift(std::string_view input, std::vector<PcKey>& keys) {
  size_t at = 2;
  while (at < input.size() && (IsDigit(static_cast<uint8_t>(input[at])) || input[at] == ';')) {
    ++at;
  }
  if (at == input.size()) {
    return std::nullopt;
  }
  const auto final_byte = static_cast<uint8_t>(input[at]);
  if (final_byte == 'M') {
    keys.push_back(Character(Enter));
  } else {
    PushScanCode(LetterKeyScanCode(final_byte), keys);
  }
  return at + 1;
}

// After "ESC _": a string the terminal sends as an answer (its graphics),
// up to the string terminator (ESC \) or BEL. No key.
Consumed AnswerString(std::string_view input) {
  for (size_t at = 2; at < input.size(); ++at) {
    if (input[at] == '\a') {
      return at + 1;
    }
    if (input[at] == '\x1b') {
      if (at + 1 == input.size()) {
        return std::nullopt;
      }
      return input[at + 1] == '\\' ? at + 2 : at;
    }
  }
  return std::nullopt;
}

// Escape and what follows it: a key sequence, Alt+key, an answer of the
// terminal, or Escape itself.
Consumed EscapeSequence(std::string_view input, std::vector<PcKey>& keys) {
  if (input.size() < 2) {
    return std::nullopt;
  }
  const auto next = static_cast<uint8_t>(input[1]);
  if (next == '_') {
    return AnswerString(input);
  }
  if (next == '[') {
    return ControlSequence(input, keys);
  }
  if (next == 'O') {
    return SingleShift(input, keys);
  }
  if (next >= 'a' && next <= 'z') {
    keys.push_back(Extended(LetterScanCodes[next - 'a']));
    return 2;
  }
  if (next >= 'A' && next <= 'Z') {
    keys.push_back(Extended(LetterScanCodes[next - 'A']));
    return 2;
  }
  if (next >= '1' && next <= '9') {
    keys.push_back(Extended(static_cast<uint8_t>(ScanAlt1 + (next - '1'))));
    return 2;
  }
  if (next == '0') {
    keys.push_back(Extended(ScanAlt0));
    return 2;
  }
  keys.push_back(Character(Escape));
  return 1;
}

// One character of UTF-8 text; malformed bytes are dropped one at a time.
Consumed Utf8Character(std::string_view input, std::vector<PcKey>& keys) {
  const auto lead = static_cast<uint8_t>(input[0]);
  size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return 1;
  }
  for (size_t at = 1; at < length; ++at) {
    if (at == input.size()) {
      return std::nullopt;
    }
    const auto byte = static_cast<uint8_t>(input[at]);
    if ((byte & 0xC0u) != 0x80u) {
      return 1;
    }
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  // An overlong form (such as F0 80 80 80 for NUL) is malformed, not a key.
  constexpr char32_t Shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < Shortest[length]) {
    return 1;
  }
  keys.push_back(Character(CodePage437(code_point)));
  return length;
}

Consumed NextKey(std::string_view input, std::vector<PcKey>& keys) {
  const auto first = static_cast<uint8_t>(input[0]);
  if (first == Escape) {
    return EscapeSequence(input, keys);
  }
  if (first >= 0x80) {
    return Utf8Character(input, keys);
  }
  if (first == 0) {
    keys.push_back(Extended(ScanCtrlAt));
  } else {
    keys.push_back(Character(first == Delete ? Backspace : first));
  }
  return 1;
}

}  // namespace

void KeyDecoder::Drain(Completion completion, std::vector<PcKey>& keys) {
  size_t at = 0;
  while (at < pending_.size()) {
    // A sequence is looked for in a bounded window, so where the input was
    // cut in transit never changes what an overlong one decodes to.
    const std::string_view rest = std::string_view(pending_).substr(at, MaxSequenceBytes);
    const Consumed consumed = NextKey(rest, keys);
    if (consumed) {
      at += *consumed;
    } else if (completion == Completion::Final) {
      // Nothing more came: what was waiting was typed, not a sequence.
      keys.push_back(Character(rest[0] == static_cast<char>(Escape) ? Escape : Unmapped));
      at += 1;
    } else if (rest.size() >= MaxSequenceBytes) {
      at += MaxSequenceBytes;
    } else {
      break;
    }
  }
  pending_.erase(0, at);
}

void KeyDecoder::Decode(std::span<const uint8_t> bytes, int64_t now_ns, std::vector<PcKey>& keys) {
  if (!pending_.empty() && now_ns - pending_since_ns_ >= EscapeWaitNs) {
    Drain(Completion::Final, keys);
  }
  if (!bytes.empty()) {
    // The wait counts from the latest byte, so a sequence split in transit still arrives whole.
    pending_since_ns_ = now_ns;
  }
  pending_.append(bytes.begin(), bytes.end());
  Drain(Completion::Partial, keys);
}

}  // namespace platform
