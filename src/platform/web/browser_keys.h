// SPDX-License-Identifier: MIT
// How key presses on the page become the BIOS's key bytes.
#pragma once

#include <optional>
#include <string_view>

#include "platform/machine/pc_keys.h"

namespace platform {

// A keydown as the browser reports it: KeyboardEvent.key (the character or the
// key's name) and KeyboardEvent.code (the key's place on the keyboard, which
// Alt+letter and Alt+digit go by). Nothing for keys that give no byte: a
// modifier alone, dead keys, characters code page 437 lacks. Full screen
// (F11, Alt+Enter) is the page's and never arrives here.
std::optional<PcKey> TranslateBrowserKey(std::string_view key, std::string_view code, bool ctrl,
                                         bool alt);

}  // namespace platform
