// SPDX-License-Identifier: MIT
// The 80 x 25 text mode as cells, and a screen that can show it itself.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>

namespace platform {

constexpr int32_t TextColumns = 80;
constexpr int32_t TextRows = 25;

// A character cell of the adapter's text mode: a code page 437 code and its
// attribute, the background colour in the high four bits.
struct TextCell {
  uint8_t code = ' ';
  uint8_t attribute = 0x07;
};

using TextCells = std::array<TextCell, TextColumns * TextRows>;

class TextDisplay {
 public:
  virtual ~TextDisplay() = default;

  // Shows cells until the next key, click or close, or until interrupted is set.
  virtual void ShowUntilDismissed(const TextCells& cells,
                                  const volatile std::sig_atomic_t& interrupted) = 0;
};

}  // namespace platform
