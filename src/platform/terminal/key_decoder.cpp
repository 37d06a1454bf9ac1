// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace platform {

namespace {

// The terminal's Delete byte, which the Backspace key sends.
constexpr uint8_t Delete = 0x7F;
constexpr uint8_t Unmapped = '?';

// How many bytes a sequence took, or nothing while it needs more bytes.
using Consumed = std::optional<size_t>;

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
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
  keys.push_back(Character(EscapeKey));
  return 1;
}

// One character of UTF-8 text; malformed bytes are dropped one at a time.
Consumed Utf8Character(std::string_view input, std::vector<PcKey>& keys) {
  const auto [code_point, length] = FirstUtf8Character(input);
  if (length == 0) {
    return std::nullopt;
  }
  if (const auto byte = code_point ? CodePage437Byte(*code_point) : std::nullopt) {
    keys.push_back(Character(*byte));
  }
  return length;
}

Consumed NextKey(std::string_view input, std::vector<PcKey>& keys) {
  const auto first = static_cast<uint8_t>(input[0]);
  if (first == EscapeKey) {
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
      keys.push_back(Character(rest[0] == static_cast<char>(EscapeKey) ? EscapeKey : Unmapped));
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
