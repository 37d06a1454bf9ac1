// SPDX-License-Identifier: MIT
#include "support/screen_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

// Reads pictures from PNG files and X windows and checks what they show. ReadPng and GrabWindow
// fill the same Picture type and on failure return it untouched, which WaitUntilShown takes as a
// reason to try again. That wait looks only at how much is lit and where, while
// ExpectMirroredFigure and ExpectBlackBars judge a single shot and report through gtest.
std::string Capture(const std::string& command) {
  std::string output;
  // pclose runs when pipe leaves scope and waits for the command to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return output;
  }
  char buffer[256];
  // A line longer than 255 bytes arrives in pieces, which the appending joins again.
  while (std::fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) {
    output += buffer;
  }
  return output;
}

Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture result;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return result;
  }
  // Set between the two calls: it makes libpng deliver three bytes a pixel, and PNG_IMAGE_SIZE
  // depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    return result;
  }
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.colours.reserve(rgb.size() / 3);
  for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
    result.colours.push_back(PackedColour(rgb[at], rgb[at + 1], rgb[at + 2]));
  }
  return result;
}

namespace {

// A channel of a true-colour pixel in eight bits, from however many it has.
uint8_t EightBitChannel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no lowest bit, and __builtin_ctzl is undefined for it.
  if (mask == 0) {
    return 0;
  }
  const int shift = __builtin_ctzl(mask);
  const unsigned long top = mask >> shift;
  // Scaled to 0 to 255, with top / 2 added to round to the nearest. For mask 0xf800, shift is 11
  // and top is 31, so a value of 16 gives (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

}  // namespace

Picture GrabWindow(const std::string& display_name, unsigned long window) {
  Picture result;
  Display* const display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    return result;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    XImage* const image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                    static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      const Visual& visual = *attributes.visual;
      result.width = attributes.width;
      result.height = attributes.height;
      result.colours.reserve(static_cast<size_t>(result.width) * result.height);
      for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          result.colours.push_back(PackedColour(EightBitChannel(pixel, visual.red_mask),
                                                EightBitChannel(pixel, visual.green_mask),
                                                EightBitChannel(pixel, visual.blue_mask)));
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return result;
}

int LitPixels(const Picture& image, int left, int top, int width, int height) {
  int lit = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      lit += image.At(x, y) != 0;
    }
  }
  return lit;
}

namespace {

struct Mirroring {
  int lit = 0;
  int unmirrored = 0;
};

// The picture's lit pixels and those that differ from a mirror image, sampled
// at the centre of each emulated pixel.
Mirroring Mirrored(const Picture& shot, int left, int top, int width, int height) {
  const auto source = [&](int x, int y) {
    // An emulated pixel spans two steps of 640 across or 400 down, and the odd step is its centre:
    // at width 960, x = 1 gives 3 * 960 / 640 = 4, the middle of columns 3 to 5.
    return shot.At(left + (2 * x + 1) * width / 640, top + (2 * y + 1) * height / 400);
  };
  Mirroring mirroring;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t colour = source(x, y);
      mirroring.lit += colour != 0;
      // A pair that differs is counted from both sides, which does not matter, as the check wants
      // zero.
      mirroring.unmirrored += colour != source(319 - x, y) || colour != source(x, 199 - y);
    }
  }
  return mirroring;
}

}  // namespace

void ExpectMirroredFigure(const Picture& shot, int left, int top, int width, int height) {
  const Mirroring mirroring = Mirrored(shot, left, top, width, height);
  // An empty picture is its own mirror image, so the symmetry check alone would pass it.
  EXPECT_GT(mirroring.lit, 500) << "the figure has barely been drawn";
  EXPECT_EQ(mirroring.unmirrored, 0) << "pixels that differ from their mirror images";
}

void ExpectBlackBars(const Picture& shot, int left, int top, int width, int height) {
  int lit_bars = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= left && x < left + width && y >= top && y < top + height;
      lit_bars += !inside && shot.At(x, y) != 0;
    }
  }
  EXPECT_EQ(lit_bars, 0) << "pixels lit beside the picture";
}

bool WaitUntilShown(const std::function<Picture()>& grab, const Area& picture,
                    const std::function<bool()>& running, std::chrono::milliseconds timeout) {
  // Lit frame pixels for a figure well under way: twice what
  // ExpectMirroredFigure asks for, counted as shares of the picture, so that
  // a large picture is not taken when a few of its pixels are.
  constexpr int64_t FigureUnderWay = 1000;
  constexpr int64_t FramePixels = 320 * 200;
  // In 64 bits, as the products compared below can exceed an int.
  const int64_t picture_pixels = int64_t{picture.width} * picture.height;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && running()) {
    const Picture shot = grab();
    if (shot.width > 0) {
      const int inside = LitPixels(shot, picture.x, picture.y, picture.width, picture.height);
      // The lit share must be above 1000 / 64000, cross-multiplied to stay in integers: a 640 x
      // 480 picture needs more than 4800 lit pixels. Equal counts in the second test mean that
      // nothing beside the picture is lit.
      if (inside * FramePixels > FigureUnderWay * picture_pixels &&
          LitPixels(shot, 0, 0, shot.width, shot.height) == inside) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
