// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for key presses into PC BIOS key bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/machine/pc_keys.h"

namespace platform {

// Decodes raw terminal input: text (ASCII and UTF-8, as code page 437), the
// escape sequences of cursor, editing and function keys, Alt+key as Escape
// followed by the key; the terminal's answers to questions (attributes,
// graphics, sizes) give no key. An Escape byte may start a sequence, so a lone Escape
// is only taken as the Escape key once no more bytes have come for
// EscapeWaitNs. Pure: time is passed in, nothing blocks.
class KeyDecoder {
 public:
  static constexpr int64_t EscapeWaitNs = 40'000'000;
  // Longer sequences are malformed and dropped; this bounds what is held. A
  // terminal's attributes answer with a long list of features.
  static constexpr size_t MaxSequenceBytes = 128;

  // Takes the bytes read at now_ns (possibly none) and appends the keys that
  // are complete by then to keys.
  void Decode(std::span<const uint8_t> bytes, int64_t now_ns, std::vector<PcKey>& keys);

  // Whether bytes are held back waiting for the rest of a sequence.
  bool Waiting() const { return !pending_.empty(); }

 private:
  enum class Completion { Partial, Final };

  void Drain(Completion completion, std::vector<PcKey>& keys);

  std::string pending_;
  int64_t pending_since_ns_ = 0;
};

}  // namespace platform
