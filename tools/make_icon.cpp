// SPDX-License-Identifier: MIT
// Build step: makes the desktop icon from a frame the program recorded. The
// middle of the frame, square as the monitor showed it (its pixels are 5:6,
// so as many columns as six fifths of the rows), is scaled to each size by
// averaging the frame's pixels over each icon pixel's area, and written as
// OUTPUT_DIR/SIZExSIZE/apps/vgaflow.png, the hicolor theme's layout.
//
// usage: make_icon FRAME.png OUTPUT_DIR SIZE...
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icon FRAME.png OUTPUT_DIR SIZE...\n");
    return 2;
  }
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
    if (!Write(folder / "vgaflow.png", size, Scale(frame, left, top, side_x, side_y, size))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", (folder / "vgaflow.png").c_str());
      return 1;
    }
  }
  return 0;
}
