// SPDX-License-Identifier: MIT
#include "platform/window/key_translation.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

using platform::KeyAction;
using Kind = KeyAction::Kind;
using platform::MachineKey;

// These tables check three translations of SDL keyboard input: TranslateKeyDown for a pressed key,
// TranslateText for text input, and TranslatePrintableKey for a keycode with its modifiers. Each
// row of a table becomes one test, run by a TEST_P body that compares the result with the row's
// expected value. The first two share the keyboard between them: a plain printable key must give
// no action on key down, because its character comes as text. The row's name ends the test's name,
// so within a table names must be unique and hold only letters, digits and underscores.
struct KeyDownCase {
  const char* name;
  SDL_Keycode keycode;
  SDL_Scancode scancode;
  uint16_t modifiers;
  std::optional<KeyAction> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. Without it a failure would describe the row by the raw bytes of the struct.
void PrintTo(const KeyDownCase& value, std::ostream* out) {
  *out << value.name;
}

class TranslateKeyDownTest : public ::testing::TestWithParam<KeyDownCase> {};

TEST_P(TranslateKeyDownTest, GivesTheBiosKeyBytes) {
  const KeyDownCase& key = GetParam();
  // Both sides are optionals, so a row expecting nullopt fails if the key gives any action at all.
  EXPECT_EQ(platform::TranslateKeyDown(key.keycode, key.scancode, key.modifiers), key.expected);
}

// A key with a character code has the code in the first byte and zero in the second: Enter is
// {0x0D, 0}.
constexpr KeyAction Character(uint8_t code) {
  return {Kind::Key, {code, 0}};
}
// A key without a character has zero first and its scan code second, so F1 is {0, 0x3B}. The
// leading zero is what tells it from the character 0x3B, a semicolon.
constexpr KeyAction Scan(uint8_t code) {
  return {Kind::Key, {0, code}};
}

// Ctrl with a letter gives its place in the alphabet: a is 1, q is 17, z is 26. F1 to F10 have
// consecutive scan codes, 0x3B to 0x44, but F11 and F12 jump to 0x85 and 0x86, so one offset
// cannot serve all twelve. With Alt held, either Enter key switches full screen and carries no key
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateKeyDownTest,
    ::testing::Values(
        KeyDownCase{"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, Character(0x1B)},
        KeyDownCase{"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, Character(0x0D)},
        KeyDownCase{"KeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE,
                    Character(0x0D)},
        KeyDownCase{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE,
                    Character(0x08)},
        KeyDownCase{"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, Character(0x09)},
        KeyDownCase{"CtrlA", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, Character(1)},
        KeyDownCase{"CtrlZ", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, Character(26)},
        // Ctrl follows the layout's letter, Alt the key's place on the keyboard.
        KeyDownCase{"CtrlLetterOnAnotherLayout", SDLK_q, SDL_SCANCODE_A, KMOD_LCTRL, Character(17)},
        KeyDownCase{"AltA", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, Scan(0x1E)},
        KeyDownCase{"AltQ", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, Scan(0x10)},
        KeyDownCase{"AltM", SDLK_m, SDL_SCANCODE_M, KMOD_LALT, Scan(0x32)},
        KeyDownCase{"AltZ", SDLK_z, SDL_SCANCODE_Z, KMOD_LALT, Scan(0x2C)},
        KeyDownCase{"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, Scan(0x3B)},
        KeyDownCase{"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, Scan(0x44)},
        KeyDownCase{"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, Scan(0x85)},
        KeyDownCase{"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, Scan(0x86)},
        KeyDownCase{"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, Scan(0x48)},
        KeyDownCase{"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, Scan(0x50)},
        KeyDownCase{"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, Scan(0x4B)},
        KeyDownCase{"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, Scan(0x4D)},
        KeyDownCase{"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, Scan(0x47)},
        KeyDownCase{"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, Scan(0x4F)},
        KeyDownCase{"PageUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, Scan(0x49)},
        KeyDownCase{"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Scan(0x51)},
        KeyDownCase{"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, Scan(0x52)},
        KeyDownCase{"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, Scan(0x53)},
        KeyDownCase{"AltEnter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT,
                    KeyAction{Kind::ToggleFullScreen, {}}},
        KeyDownCase{"AltKeypadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT,
                    KeyAction{Kind::ToggleFullScreen, {}}},
        // Keys the PC took itself.
        KeyDownCase{"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE,
                    KeyAction{Kind::MachineKey, {}, MachineKey::Pause}},
        KeyDownCase{"PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE,
                    KeyAction{Kind::MachineKey, {}, MachineKey::PrintScreen}},
        KeyDownCase{"ShiftAlone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
        KeyDownCase{"CtrlAlone", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, std::nullopt},
        KeyDownCase{"AltAlone", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, std::nullopt},
        KeyDownCase{"CapsLock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, std::nullopt},
        // Printable keys come as text, so that the layout and Shift decide the character.
        KeyDownCase{"PlainLetter", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, std::nullopt},
        KeyDownCase{"ShiftedDigit", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is UTF-8 and the expected string holds one byte for each character typed; an empty
// string means that nothing is typed.
struct TextCase {
  const char* name;
  const char* text;
  uint16_t modifiers;
  std::string expected;
};

void PrintTo(const TextCase& value, std::ostream* out) {
  *out << value.name;
}

class TranslateTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TranslateTextTest, GivesPrintableCharacterCodes) {
  EXPECT_EQ(platform::TranslateText(GetParam().text, GetParam().modifiers), GetParam().expected);
}

// The accented letter goes in as two bytes, C3 A9, and comes out as the single code page byte
// 0x82. The euro sign, E2 82 AC, has no code there and is dropped, with no substitute character.
// Text that arrives with Alt or Ctrl held is dropped too, even a plain letter.
INSTANTIATE_TEST_SUITE_P(
    Texts, TranslateTextTest,
    ::testing::Values(
        TextCase{"Letter", "x", KMOD_NONE, "x"}, TextCase{"ShiftedLetter", "X", KMOD_LSHIFT, "X"},
        TextCase{"Space", " ", KMOD_NONE, " "}, TextCase{"Tilde", "~", KMOD_NONE, "~"},
        TextCase{"SeveralAtOnce", "ab", KMOD_NONE, "ab"},
        TextCase{"AccentedLetter", "\xc3\xa9", KMOD_NONE, "\x82"},
        TextCase{"OutsideTheCodePage", "\xe2\x82\xac", KMOD_NONE, ""},
        TextCase{"WithAlt", "a", KMOD_LALT, ""}, TextCase{"WithCtrl", "a", KMOD_RCTRL, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Here nullopt means that the key has no printable character under these modifiers.
struct PrintableKeyCase {
  const char* name;
  SDL_Keycode keycode;
  uint16_t modifiers;
  std::optional<uint8_t> expected;
};

void PrintTo(const PrintableKeyCase& value, std::ostream* out) {
  *out << value.name;
}

class TranslatePrintableKeyTest : public ::testing::TestWithParam<PrintableKeyCase> {};

TEST_P(TranslatePrintableKeyTest, GivesTheKeysCharacter) {
  const auto key = platform::TranslatePrintableKey(GetParam().keycode, GetParam().modifiers);
  // This must be an ASSERT: it ends the test when only one side has a value, so the expected
  // optional is never dereferenced empty below.
  ASSERT_EQ(key.has_value(), GetParam().expected.has_value());
  if (key) {
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
    // separator of macro arguments.
    EXPECT_EQ(*key, (platform::PcKey{*GetParam().expected, 0}));
  }
}

// The keycode is the same for x and X, so the modifiers alone decide the case. Shift and Caps Lock
// cancel each other, giving x again when both are on. Escape gives nothing here, although it has a
// character code on key down, since that code is not printable.
INSTANTIATE_TEST_SUITE_P(
    PrintableKeys, TranslatePrintableKeyTest,
    ::testing::Values(PrintableKeyCase{"Letter", SDLK_x, KMOD_NONE, 'x'},
                      PrintableKeyCase{"ShiftedLetter", SDLK_x, KMOD_LSHIFT, 'X'},
                      PrintableKeyCase{"CapsLockLetter", SDLK_x, KMOD_CAPS, 'X'},
                      PrintableKeyCase{"ShiftedCapsLockLetter", SDLK_x, KMOD_RSHIFT | KMOD_CAPS,
                                       'x'},
                      PrintableKeyCase{"Digit", SDLK_7, KMOD_NONE, '7'},
                      PrintableKeyCase{"Space", SDLK_SPACE, KMOD_NONE, ' '},
                      PrintableKeyCase{"WithCtrl", SDLK_x, KMOD_LCTRL, std::nullopt},
                      PrintableKeyCase{"WithAlt", SDLK_x, KMOD_RALT, std::nullopt},
                      PrintableKeyCase{"FunctionKey", SDLK_F1, KMOD_NONE, std::nullopt},
                      PrintableKeyCase{"Escape", SDLK_ESCAPE, KMOD_NONE, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
