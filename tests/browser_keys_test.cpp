// SPDX-License-Identifier: MIT
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

namespace {

using platform::Character;
using platform::Extended;
using platform::PcKey;

// Checks TranslateBrowserKey against a table of browser key events. Each row gives the event's key
// and code strings with the Ctrl and Alt states, and the PC key expected from them, or nullopt
// where the press must produce none. The single test body runs once per row and the rows share no
// state, so a new case is just another row.
struct BrowserKeyCase {
  // Also becomes the test name's suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* key;   // KeyboardEvent.key
  const char* code;  // KeyboardEvent.code
  bool ctrl;
  bool alt;
  std::optional<PcKey> expected;
};

// Makes a failure show the case's name instead of a dump of the struct.
void PrintTo(const BrowserKeyCase& value, std::ostream* out) {
  *out << value.name;
}

class TranslateBrowserKeyTest : public ::testing::TestWithParam<BrowserKeyCase> {};

TEST_P(TranslateBrowserKeyTest, GivesTheBiosKeyBytes) {
  const BrowserKeyCase& key = GetParam();
  // Compares the optionals whole: a key where nullopt is expected fails, and so does nullopt where
  // a key is expected.
  EXPECT_EQ(platform::TranslateBrowserKey(key.key, key.code, key.ctrl, key.alt), key.expected);
}

// Ctrl gives a letter's place in the alphabet, so "Z" gives 26 even on KeyY; "ф" is no Latin
// letter, so KeyA decides and gives 1. Alt looks at the code alone: "œ" on KeyQ still gives 0x10.
// The Alt digits follow the keyboard row, with 0 after 9: 0x78 for 1, and nine further on 0x81 for
// 0. A plain character outside ASCII becomes its code page 437 byte, 0x82 for "é", while "€" has
// none there and gives nullopt, as do modifiers pressed alone and dead keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateBrowserKeyTest,
    ::testing::Values(
        BrowserKeyCase{"Escape", "Escape", "Escape", false, false, Character(0x1B)},
        BrowserKeyCase{"Enter", "Enter", "Enter", false, false, Character(0x0D)},
        BrowserKeyCase{"NumpadEnter", "Enter", "NumpadEnter", false, false, Character(0x0D)},
        BrowserKeyCase{"Backspace", "Backspace", "Backspace", false, false, Character(0x08)},
        BrowserKeyCase{"Tab", "Tab", "Tab", false, false, Character(0x09)},
        BrowserKeyCase{"Letter", "q", "KeyQ", false, false, Character('q')},
        BrowserKeyCase{"ShiftedLetter", "Q", "KeyQ", false, false, Character('Q')},
        BrowserKeyCase{"Space", " ", "Space", false, false, Character(0x20)},
        BrowserKeyCase{"Tilde", "~", "Backquote", false, false, Character('~')},
        // The layout's letter counts for Ctrl: "z" on a German keyboard's KeyY.
        BrowserKeyCase{"CtrlA", "a", "KeyA", true, false, Character(1)},
        BrowserKeyCase{"CtrlShiftZ", "Z", "KeyY", true, false, Character(26)},
        BrowserKeyCase{"CtrlOnNonLatinLayout", "ф", "KeyA", true, false, Character(1)},
        // Alt goes by the key's place, whatever character the layout puts there.
        BrowserKeyCase{"AltX", "x", "KeyX", false, true, Extended(0x2D)},
        BrowserKeyCase{"AltQOnMac", "œ", "KeyQ", false, true, Extended(0x10)},
        BrowserKeyCase{"F1", "F1", "F1", false, false, Extended(0x3B)},
        BrowserKeyCase{"F10", "F10", "F10", false, false, Extended(0x44)},
        BrowserKeyCase{"F12", "F12", "F12", false, false, Extended(0x86)},
        BrowserKeyCase{"Up", "ArrowUp", "ArrowUp", false, false, Extended(0x48)},
        BrowserKeyCase{"Right", "ArrowRight", "ArrowRight", false, false, Extended(0x4D)},
        BrowserKeyCase{"PageDown", "PageDown", "PageDown", false, false, Extended(0x51)},
        BrowserKeyCase{"Delete", "Delete", "Delete", false, false, Extended(0x53)},
        BrowserKeyCase{"Shift", "Shift", "ShiftLeft", false, false, std::nullopt},
        BrowserKeyCase{"Control", "Control", "ControlLeft", true, false, std::nullopt},
        BrowserKeyCase{"Alt", "Alt", "AltLeft", false, true, std::nullopt},
        BrowserKeyCase{"AltDigit1", "1", "Digit1", false, true, Extended(0x78)},
        BrowserKeyCase{"AltDigit0", "0", "Digit0", false, true, Extended(0x81)},
        BrowserKeyCase{"AltMinus", "-", "Minus", false, true, std::nullopt},
        BrowserKeyCase{"DeadKey", "Dead", "BracketLeft", false, false, std::nullopt},
        BrowserKeyCase{"AccentedLetter", "é", "Digit2", false, false, Character(0x82)},
        BrowserKeyCase{"OutsideTheCodePage", "€", "KeyE", false, false, std::nullopt},
        BrowserKeyCase{"Unidentified", "Unidentified", "", false, false, std::nullopt}),
    [](const ::testing::TestParamInfo<BrowserKeyCase>& info) { return info.param.name; });

}  // namespace
