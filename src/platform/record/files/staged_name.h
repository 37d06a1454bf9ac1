// SPDX-License-Identifier: MIT
// The hidden name a staged output takes beside its target, alike on every
// system: only the source of the random bytes differs.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t StagedNameRandomBytes = 10;
// How many random names a staged output tries before it gives up.
inline constexpr int StagedNameAttempts = 100;

// ".vgaflow-XXXXXXXXXX.part", a letter or digit for each random byte.
inline std::string StagedName(const std::array<unsigned char, StagedNameRandomBytes>& random) {
  constexpr std::string_view Letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(".vgaflow-");
  for (const unsigned char byte : random) {
    name += Letters[byte % Letters.size()];
  }
  name += ".part";
  return name;
}

}  // namespace platform
