// SPDX-License-Identifier: MIT
// The terminal's key decoder: any bytes, cut anywhere, give whole BIOS keys,
// the same keys however the bytes were cut, and nothing held back once the
// Escape wait has passed.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

using fuzzing::Require;
using platform::KeyDecoder;
using platform::PcKey;

constexpr int64_t Later = KeyDecoder::EscapeWaitNs + 1;

std::vector<PcKey> DecodeInPieces(std::span<const uint8_t> bytes, size_t piece) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Decode(bytes.subspan(at, std::min(piece, bytes.size() - at)), 0, keys);
  }
  decoder.Decode({}, Later, keys);
  Require(!decoder.Waiting(), "nothing is held once the Escape wait has passed");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses how the rest is cut.
  const size_t piece = 1 + data[0] % 16;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const std::vector<PcKey> whole = DecodeInPieces(bytes, bytes.size() + 1);
  for (const PcKey& key : whole) {
    Require(key.code != 0 || key.scan != 0, "a key without a code has a scan code");
  }
  Require(whole.size() <= bytes.size(), "no key comes from nothing");
  Require(DecodeInPieces(bytes, piece) == whole, "the cut does not change the keys");
  return 0;
}
