// SPDX-License-Identifier: MIT
// Build step: makes the desktop icon from a frame the program recorded. The
// middle of the frame, square as the monitor showed it (its pixels are 5:6,
// so as many columns as six fifths of the rows), is scaled to each size by
// averaging the frame's pixels over each icon pixel's area, and written as
// OUTPUT_DIR/SIZExSIZE/apps/vgaflow.png, the hicolor theme's layout. With
// --ico=FILE the same pictures also go into one Windows icon file, each size
// stored as a PNG (sizes up to 256 only).
//
// usage: make_icon [--ico=FILE] FRAME.png OUTPUT_DIR SIZE...
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Channels = 3;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

bool Read(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) {
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// The part of source span [from, to) that falls in pixel p.
double Overlap(double from, double to, int p) {
  return std::max(0.0, std::min(to, p + 1.0) - std::max(from, static_cast<double>(p)));
}

// The frame's area [left, left + side_x) x [top, top + side_y) at size x size.
std::vector<uint8_t> Scale(const Picture& frame, double left, double top_edge, double side_x,
                           double side_y, int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * Channels);
  const double step_x = side_x / size;
  const double step_y = side_y / size;
  for (int y = 0; y < size; ++y) {
    const double top = top_edge + y * step_y;
    const double bottom = top + step_y;
    for (int x = 0; x < size; ++x) {
      const double from = left + x * step_x;
      const double to = from + step_x;
      double sum[Channels] = {};
      double area = 0;
      const int last_y = std::min(frame.height - 1, static_cast<int>(bottom));
      const int last_x = std::min(frame.width - 1, static_cast<int>(to));
      for (int sy = static_cast<int>(top); sy <= last_y; ++sy) {
        const double wy = Overlap(top, bottom, sy);
        for (int sx = static_cast<int>(from); sx <= last_x; ++sx) {
          const double weight = wy * Overlap(from, to, sx);
          const size_t at = (static_cast<size_t>(sy) * frame.width + sx) * Channels;
          for (int c = 0; c < Channels; ++c) {
            sum[c] += weight * frame.rgb[at + c];
          }
          area += weight;
        }
      }
      for (int c = 0; c < Channels; ++c) {
        out[(static_cast<size_t>(y) * size + x) * Channels + c] =
            static_cast<uint8_t>(area > 0 ? sum[c] / area + 0.5 : 0);
      }
    }
  }
  return out;
}

bool Write(const std::filesystem::path& path, int size, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// An icon's picture as a PNG file in memory, opaque RGBA: the form icon
// readers expect of a PNG inside an icon (Wine's swaps red and blue in RGB).
std::vector<uint8_t> Encoded(int size, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> rgba;
  rgba.reserve(rgb.size() / Channels * 4);
  for (size_t at = 0; at < rgb.size(); at += Channels) {
    rgba.insert(rgba.end(), {rgb[at], rgb[at + 1], rgb[at + 2], 0xFF});
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t length = 0;
  if (png_image_write_to_memory(&image, nullptr, &length, 0, rgba.data(), 0, nullptr) == 0) {
    return {};
  }
  std::vector<uint8_t> png(length);
  if (png_image_write_to_memory(&image, png.data(), &length, 0, rgba.data(), 0, nullptr) == 0) {
    return {};
  }
  png.resize(length);
  return png;
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// The icon file: a header, one directory entry a picture (a width or height
// of 256 is written as 0), then the pictures.
bool WriteIco(const char* path, const std::vector<std::pair<int, std::vector<uint8_t>>>& pictures) {
  constexpr uint32_t HeaderSize = 6;
  constexpr uint32_t EntrySize = 16;
  std::vector<uint8_t> out;
  PutLittleEndian(out, 0, 2);
  PutLittleEndian(out, 1, 2);
  PutLittleEndian(out, static_cast<uint32_t>(pictures.size()), 2);
  auto offset = static_cast<uint32_t>(HeaderSize + EntrySize * pictures.size());
  for (const auto& [size, png] : pictures) {
    out.push_back(static_cast<uint8_t>(size % 256));
    out.push_back(static_cast<uint8_t>(size % 256));
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 32, 2);
    PutLittleEndian(out, static_cast<uint32_t>(png.size()), 4);
    PutLittleEndian(out, offset, 4);
    offset += static_cast<uint32_t>(png.size());
  }
  for (const auto& picture : pictures) {
    out.insert(out.end(), picture.second.begin(), picture.second.end());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const char* ico = nullptr;
  if (argc > 1 && std::strncmp(argv[1], "--ico=", 6) == 0) {
    ico = argv[1] + 6;
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icon [--ico=FILE] FRAME.png OUTPUT_DIR SIZE...\n");
    return 2;
  }
  std::vector<std::pair<int, std::vector<uint8_t>>> ico_pictures;
  Picture frame;
  if (!Read(argv[1], frame)) {
    std::fprintf(stderr, "make_icon: %s is not a PNG file\n", argv[1]);
    return 1;
  }
  const double side_x = std::min<double>(frame.width, frame.height * 6.0 / 5.0);
  const double side_y = side_x * 5.0 / 6.0;
  const double left = (frame.width - side_x) / 2;
  const double top = (frame.height - side_y) / 2;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icon: %s is not a size from 1 to 1024\n", argv[i]);
      return 2;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto folder = std::filesystem::path(argv[2]) / name / "apps";
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> rgb = Scale(frame, left, top, side_x, side_y, size);
    if (!Write(folder / "vgaflow.png", size, rgb)) {
      std::fprintf(stderr, "make_icon: cannot write %s\n",
                   (folder / "vgaflow.png").string().c_str());
      return 1;
    }
    if (ico != nullptr && size <= 256) {
      ico_pictures.emplace_back(size, Encoded(size, rgb));
      if (ico_pictures.back().second.empty()) {
        std::fprintf(stderr, "make_icon: cannot encode the %s picture\n", name.c_str());
        return 1;
      }
    }
  }
  if (ico != nullptr && !WriteIco(ico, ico_pictures)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", ico);
    return 1;
  }
  return 0;
}
