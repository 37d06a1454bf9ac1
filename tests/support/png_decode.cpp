// SPDX-License-Identifier: MIT
#include "support/png_decode.h"

#include <png.h>

#include <cstdio>

// Loads the whole PNG through libpng and copies palette and indices out before libpng's memory is
// freed. Other colour types and bit depths give nothing, as no conversion is asked for; failures
// after opening still pass the cleanup at the end.
std::optional<DecodedPng> DecodeIndexedPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::optional<DecodedPng> decoded;
  // With no error handler installed, libpng reports an error by jumping back here with a non-zero
  // value, which skips the block and leaves decoded empty.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 && png_get_PLTE(png, info, &colours, &count) != 0) {
      DecodedPng result;
      result.width = static_cast<int>(png_get_image_width(png, info));
      result.height = static_cast<int>(png_get_image_height(png, info));
      for (int i = 0; i < count; ++i) {
        result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
      }
      png_bytepp rows = png_get_rows(png, info);
      for (int row = 0; row < result.height; ++row) {
        result.indices.insert(result.indices.end(), rows[row], rows[row] + result.width);
      }
      decoded = std::move(result);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return decoded;
}
