// SPDX-License-Identifier: MIT
// Reads an indexed PNG back with libpng, for tests of what was recorded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> indices;  // width x height, row by row

  uint8_t At(int column, int row) const {
    return indices[static_cast<size_t>(row) * static_cast<size_t>(width) +
                   static_cast<size_t>(column)];
  }
};

// Nothing when the file is missing, not a PNG, or not 8-bit indexed.
std::optional<DecodedPng> DecodeIndexedPng(const std::string& path);
