// SPDX-License-Identifier: MIT
// The page's keys: any KeyboardEvent key and code, with or without Ctrl and
// Alt, give at most one BIOS key, never an empty one, with a character or a
// scan code alone, a character beyond ASCII only as the code page's byte for
// the one character typed; a printable character typed alone is itself,
// whatever the key's place; Ctrl gives only control characters or a scan
// code; with Alt, the key's place decides.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/machine/pc_keys.h"
#include "platform/web/browser_keys.h"

namespace {

using fuzzing::Require;
using platform::CodePage437Text;
using platform::PcKey;
using platform::TranslateBrowserKey;

bool IsNamed(std::string_view key) {
  const PcKey named = TranslateBrowserKey(key, "", false, false).value_or(PcKey{});
  return key.size() > 1 && (named.code != 0 || named.scan != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte holds Ctrl and Alt; the key and the code follow, cut at the first NUL.
  const bool ctrl = (data[0] & 1) != 0;
  const bool alt = (data[0] & 2) != 0;
  const std::string_view rest = fuzzing::AsText(data + 1, size - 1);
  const size_t cut = rest.find('\0');
  const std::string_view key = rest.substr(0, cut);
  const std::string_view code = cut == std::string_view::npos ? "" : rest.substr(cut + 1);

  const std::optional<PcKey> pressed = TranslateBrowserKey(key, code, ctrl, alt);
  Require(pressed == TranslateBrowserKey(key, code, ctrl, alt), "the same key gives the same");
  if (pressed) {
    Require(pressed->code != 0 || pressed->scan != 0, "a key is never empty");
    if (pressed->code >= 0x80) {
      Require(!ctrl && CodePage437Text(key) == std::string(1, static_cast<char>(pressed->code)),
              "a character beyond ASCII is the code page's byte for the one character typed");
    }
    Require(pressed->code == 0 || pressed->scan == 0, "a character or a scan code, not both");
  }
  if (!ctrl && !alt) {
    Require(pressed == TranslateBrowserKey(key, "KeyQ", false, false),
            "alone, the key's place does not matter");
    if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E) {
      Require(pressed == platform::Character(static_cast<uint8_t>(key[0])),
              "a printable character is itself");
    }
  }
  if (ctrl && !alt && pressed && pressed->code != 0) {
    Require(pressed->code < 0x20, "Ctrl gives a control character");
  }
  if (alt && !IsNamed(key)) {
    Require(pressed == TranslateBrowserKey("q", code, ctrl, true),
            "with Alt, the character typed does not matter");
  }
  return 0;
}
