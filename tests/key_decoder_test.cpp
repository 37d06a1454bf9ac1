// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr int64_t Wait = KeyDecoder::EscapeWaitNs;

PcKey Text(uint8_t code) {
  return {code, 0};
}

PcKey Scan(uint8_t scan_code) {
  return {0, scan_code};
}

std::string Describe(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys) {
    text += '(';
    text += std::to_string(key.code);
    text += ',';
    text += std::to_string(key.scan);
    text += ')';
  }
  return text;
}

std::vector<PcKey> DecodeAt(KeyDecoder& decoder, std::string_view bytes, int64_t now_ns) {
  std::vector<PcKey> keys;
  decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, now_ns, keys);
  return keys;
}

// What the bytes give once no more come: decoded at once, then polled after the wait.
std::vector<PcKey> DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<PcKey> keys = DecodeAt(decoder, bytes, 0);
  const std::vector<PcKey> later = DecodeAt(decoder, "", Wait);
  keys.insert(keys.end(), later.begin(), later.end());
  EXPECT_FALSE(decoder.Waiting());
  return keys;
}

struct KeyCase {
  std::string name;
  std::string bytes;
  std::vector<PcKey> keys;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyDecoderTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, GivesTheBiosKeyBytes) {
  const KeyCase& test = GetParam();
  const auto keys = DecodeAll(test.bytes);
  EXPECT_EQ(keys, test.keys) << "got " << Describe(keys) << ", wanted " << Describe(test.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    testing::Values(
        KeyCase{"Letters", "aZ", {Text('a'), Text('Z')}}, KeyCase{"Enter", "\r", {Text(0x0D)}},
        KeyCase{"Tab", "\t", {Text(0x09)}}, KeyCase{"BackspaceAsDelete", "\x7f", {Text(0x08)}},
        KeyCase{"BackspaceAsCtrlH", "\x08", {Text(0x08)}},
        KeyCase{"CtrlCIsAKey", "\x03", {Text(3)}},
        KeyCase{"CtrlAtGivesScanCode3", std::string(1, '\0'), {Scan(0x03)}},
        KeyCase{"LoneEscape", "\x1b", {Text(0x1B)}},
        KeyCase{"TwoEscapes", "\x1b\x1b", {Text(0x1B), Text(0x1B)}},
        KeyCase{"EscapeThenCursor", "\x1b\x1b[A", {Text(0x1B), Scan(0x48)}},
        KeyCase{"CursorKeys",
                "\x1b[A\x1b[B\x1b[D\x1b[C",
                {Scan(0x48), Scan(0x50), Scan(0x4B), Scan(0x4D)}},
        KeyCase{"ApplicationCursorKeys",
                "\x1bOA\x1bOB\x1bOD\x1bOC",
                {Scan(0x48), Scan(0x50), Scan(0x4B), Scan(0x4D)}},
        KeyCase{"HomeEndLetters",
                "\x1b[H\x1b[F\x1bOH\x1bOF",
                {Scan(0x47), Scan(0x4F), Scan(0x47), Scan(0x4F)}},
        KeyCase{"EditingKeys",
                "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
                {Scan(0x47), Scan(0x52), Scan(0x53), Scan(0x4F), Scan(0x49), Scan(0x51), Scan(0x47),
                 Scan(0x4F)}},
        KeyCase{"FunctionKeysOneToFour",
                "\x1bOP\x1bOQ\x1bOR\x1bOS",
                {Scan(0x3B), Scan(0x3C), Scan(0x3D), Scan(0x3E)}},
        KeyCase{"FunctionKeysAsTildes",
                "\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                {Scan(0x3B), Scan(0x3F), Scan(0x40), Scan(0x41), Scan(0x42), Scan(0x43), Scan(0x44),
                 Scan(0x85), Scan(0x86)}},
        KeyCase{"LinuxConsoleFunctionKeys", "\x1b[[A\x1b[[E", {Scan(0x3B), Scan(0x3F)}},
        KeyCase{"ModifiersAreIgnored",
                "\x1b[1;5A\x1b[5;2~\x1b[1;2P",
                {Scan(0x48), Scan(0x49), Scan(0x3B)}},
        KeyCase{"ShiftTab", "\x1b[Z", {Scan(0x0F)}}, KeyCase{"KeypadEnter", "\x1bOM", {Text(0x0D)}},
        KeyCase{"AltLetters",
                "\x1bq\x1b"
                "A\x1bm",
                {Scan(0x10), Scan(0x1E), Scan(0x32)}},
        KeyCase{"AltDigits",
                "\x1b"
                "1\x1b"
                "0",
                {Scan(0x78), Scan(0x81)}},
        KeyCase{"AltOtherIsEscapeThenKey", "\x1b.", {Text(0x1B), Text('.')}},
        KeyCase{"UnknownSequenceSwallowed", "\x1b[200~x", {Text('x')}},
        KeyCase{"BrokenSequenceDropped", "\x1b[12\x01", {Text(0x01)}},
        KeyCase{"Utf8AsCodePage437",
                "\xc3\xa9\xc3\x87\xe2\x96\x91",
                {Text(0x82), Text(0x80), Text(0xB0)}},
        KeyCase{"Utf8OutsideCodePage437Dropped", "\xe2\x82\xac", {}},
        KeyCase{"InvalidUtf8Dropped",
                "\xff\x80"
                "a",
                {Text('a')}},
        KeyCase{"UnfinishedUtf8", "\xc3", {Text('?')}},
        KeyCase{"OverlongUtf8Dropped", "\xf0\x80\x80\x80\xc0\x80", {}},
        KeyCase{"UnfinishedSequenceIsTyped", "\x1b[1", {Text(0x1B), Text('['), Text('1')}},
        // What the terminal answers to the questions asked at start, among keys.
        KeyCase{"GraphicsAnswerGivesNoKey", "\x1b_Gi=31;OK\x1b\\x", {Text('x')}},
        KeyCase{"GraphicsErrorGivesNoKey",
                "a\x1b_Gi=31;ENOTSUPPORTED:the transmission medium t=d is not known here\x1b\\b",
                {Text('a'), Text('b')}},
        KeyCase{"AttributesGiveNoKey",
                "\x1b[?63;1;2;3;4;6;8;9;15;16;17;18;21;22;28;29;42;44;45;46c\x1b[?62;c",
                {}},
        KeyCase{"ColourRegistersGiveNoKeyNotF4", "\x1b[?1;0;256Sx", {Text('x')}},
        KeyCase{"TextAreaSizeGivesNoKey", "\x1b[4;600;800t\x1b[6;20;10tx", {Text('x')}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyDecoder, LoneEscapeWaitsUntilNothingMoreCame) {
  KeyDecoder decoder;
  EXPECT_TRUE(DecodeAt(decoder, "\x1b", 0).empty());
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_TRUE(DecodeAt(decoder, "", Wait - 1).empty()) << "Escape decided before the wait";
  EXPECT_EQ(DecodeAt(decoder, "", Wait), std::vector{Text(0x1B)});
  EXPECT_FALSE(decoder.Waiting());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStaysOneKey) {
  KeyDecoder decoder;
  EXPECT_TRUE(DecodeAt(decoder, "\x1b", 0).empty());
  EXPECT_TRUE(DecodeAt(decoder, "[", Wait / 2).empty());
  // The wait counts from the latest byte, so this is within it.
  EXPECT_TRUE(DecodeAt(decoder, "2", Wait - 1).empty());
  EXPECT_EQ(DecodeAt(decoder, "4~", Wait + Wait / 2), std::vector{Scan(0x86)});
}

TEST(KeyDecoder, EscapeAfterTheWaitIsNotJoinedToLaterBytes) {
  KeyDecoder decoder;
  EXPECT_TRUE(DecodeAt(decoder, "\x1b", 0).empty());
  EXPECT_EQ(DecodeAt(decoder, "[A", Wait), (std::vector{Text(0x1B), Text('['), Text('A')}));
}

TEST(KeyDecoder, EndlessSequenceIsDroppedWithinItsLimit) {
  KeyDecoder decoder;
  const std::string flood = "\x1b[" + std::string(1000, '1');
  DecodeAt(decoder, flood, 0);
  EXPECT_FALSE(decoder.Waiting()) << "an endless sequence is still held";
  const auto keys = DecodeAt(decoder, "x", 1);
  EXPECT_EQ(keys, std::vector{Text('x')}) << Describe(keys);
}

TEST(KeyDecoder, WhereTheInputWasCutNeverChangesTheKeys) {
  const std::string overlong = "[" + std::string(40, ',') + "0~ab[A";
  const auto whole = DecodeAll(overlong);
  for (size_t piece = 1; piece <= 8; ++piece) {
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    for (size_t at = 0; at < overlong.size(); at += piece) {
      const auto part = DecodeAt(decoder, overlong.substr(at, piece), 0);
      keys.insert(keys.end(), part.begin(), part.end());
    }
    EXPECT_EQ(keys, whole) << "pieces of " << piece << ": " << Describe(keys);
  }
}

TEST(KeyDecoder, EveryByteStringEndsDecoded) {
  // Every pair and triple of bytes among those that start or end sequences:
  // decoding never holds bytes past the wait and never makes a key of code 0
  // without a scan code.
  const std::string alphabet = std::string("\x1b[O~;1A\xc3\xa9\x80\x7f") + std::string(1, '\0');
  for (const char a : alphabet) {
    for (const char b : alphabet) {
      for (const char c : alphabet) {
        const std::string bytes{a, b, c};
        for (const PcKey& key : DecodeAll(bytes)) {
          EXPECT_FALSE(key.code == 0 && key.scan == 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform
