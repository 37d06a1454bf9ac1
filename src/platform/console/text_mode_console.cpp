// SPDX-License-Identifier: MIT
#include "platform/console/text_mode_console.h"

#include <algorithm>

namespace platform {

// Both references are kept, not copied, so the display and the flag must outlive this console.
TextModeConsole::TextModeConsole(TextDisplay& display,
                                 const volatile std::sig_atomic_t& interrupted)
    : display_(display), interrupted_(interrupted) {}

void TextModeConsole::Clear() {
  cells_.fill({' ', Attribute()});
  column_ = 0;
  row_ = 0;
}

void TextModeConsole::Write(std::string_view text) {
  for (const char code : text) {
    cells_[row_ * TextColumns + column_] = {static_cast<uint8_t>(code), Attribute()};
    // The wrap happens at once, so column_ stays within 0..79; after exactly 80 characters,
    // EndLine therefore leaves an empty row.
    if (++column_ == TextColumns) {
      NextRow();
    }
  }
}

void TextModeConsole::EndLine() {
  NextRow();
}

void TextModeConsole::NextRow() {
  column_ = 0;
  if (row_ + 1 < TextRows) {
    ++row_;
    return;
  }
  // Copying forwards is sound here because the destination starts before the source.
  std::copy(cells_.begin() + TextColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - TextColumns, cells_.end(), TextCell{' ', Attribute()});
}

void TextModeConsole::Finish() {
  display_.ShowUntilDismissed(cells_, interrupted_);
}

}  // namespace platform
