// SPDX-License-Identifier: MIT
// The resources both Windows programs carry, read back through the system's
// own loader: the icon at each size is the picture the build made from a frame
// of the program, pixel for pixel, and the manifest asks for per-monitor DPI
// awareness, the UTF-8 code page and the common controls.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Both sides of the icon comparison take this form, colour only with alpha dropped: ReadPng fills
// one from the build's picture, LoadIcon one from the program. A failed read leaves the default 0
// by 0 image, which the test's width check catches before it compares pixels.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row from the top
};

Image ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return out;
  }
  // In memory the bytes run blue, green, red, alpha, so a little-endian uint32_t reads 0xAARRGGBB:
  // bytes 30 20 10 FF give 0xFF102030, and the mask below leaves 0x102030. GetDIBits lays out its
  // 32-bit pixels the same way.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 means rows packed without padding, top row first. No background colour is
  // needed because the chosen format keeps alpha.
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    return out;
  }
  for (uint32_t& pixel : pixels) {
    pixel &= 0xFFFFFF;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb = std::move(pixels);
  return out;
}

// The icon's colour bitmap as the system loaded it from the program's file.
Image LoadIcon(HMODULE module, int size) {
  Image out;
  // When the icon has no picture of this size, LoadImageW scales another one, so getting an icon
  // does not prove the size is there; the pixel comparison does. Without LR_SHARED the handle
  // belongs to this function, hence DestroyIcon.
  const auto icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (icon == nullptr) {
    return out;
  }
  ICONINFO info{};
  // GetIconInfo makes new colour and mask bitmaps, which the caller must delete separately from
  // the icon.
  if (GetIconInfo(icon, &info) != 0) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = size;
    // A negative height asks for rows from the top, matching ReadPng; a positive one would give
    // the bottom row first.
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    HDC context = CreateCompatibleDC(nullptr);
    // The result is the number of rows copied, so a partial copy also leaves the image empty.
    if (GetDIBits(context, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &format,
                  DIB_RGB_COLORS) == size) {
      for (uint32_t& pixel : pixels) {
        pixel &= 0xFFFFFF;
      }
      out.width = size;
      out.height = size;
      out.rgb = std::move(pixels);
    }
    DeleteDC(context);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
  return out;
}

// A program's file, open for its resources alone.
class Resources {
 public:
  // Mapped as data, the program runs none of its code, yet the resource functions accept the
  // handle. A failed load leaves null, which the tests check through module().
  explicit Resources(const char* path)
      : module_(LoadLibraryExA(path, nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Resources() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  // A copy would free the same module twice.
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;
  HMODULE module() const { return module_; }

  // Looks up resource 1 of type 24, the manifest type. The text is copied with its length from
  // SizeofResource, as resource data carries no terminator, so the string outlives the module. A
  // missing manifest gives an empty string.
  std::string Manifest() const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr) {
      return {};
    }
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* text = static_cast<const char*>(LockResource(loaded));
    return text == nullptr ? std::string() : std::string(text, SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

const char* const Programs[] = {VGAFLOW_BINARY, VGAFLOW_SCREEN_SAVER};

class IconResourceTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(IconResourceTest, IsTheBuildsPictureAtThatSize) {
  const auto [program, size] = GetParam();
  const Resources resources(program);
  ASSERT_NE(resources.module(), nullptr) << program;
  const std::string name = std::to_string(size) + "x" + std::to_string(size);
  const Image expected = ReadPng(std::string(VGAFLOW_ICON_DIR) + "/" + name + "/apps/vgaflow.png");
  ASSERT_EQ(expected.width, size) << name;
  const Image icon = LoadIcon(resources.module(), size);
  ASSERT_EQ(icon.width, size) << program << ": no " << name << " icon";
  ASSERT_EQ(icon.height, size) << program;
  int differing = 0;
  for (size_t i = 0; i < icon.rgb.size(); ++i) {
    // Each mismatch adds 1, so a wrong picture yields one failure with a count instead of one per
    // pixel.
    differing += icon.rgb[i] != expected.rgb[i];
  }
  EXPECT_EQ(differing, 0) << program << ": " << name << " pixels not the build's picture";
}

// Two programs at seven sizes make 14 tests.
INSTANTIATE_TEST_SUITE_P(EachProgramAndSize, IconResourceTest,
                         testing::Combine(testing::ValuesIn(Programs),
                                          testing::Values(16, 24, 32, 48, 64, 128, 256)),
                         [](const auto& info) {
                           // Test names allow no path characters, so the suffix picks the label: a
                           // .scr file at 16 becomes screen_saver_16.
                           const std::string program = std::get<0>(info.param);
                           return (program.ends_with(".scr") ? "screen_saver_" : "program_") +
                                  std::to_string(std::get<1>(info.param));
                         });

class ManifestTest : public testing::TestWithParam<const char*> {};

TEST_P(ManifestTest, AsksForPerMonitorDpiUtf8AndCommonControls) {
  const Resources resources(GetParam());
  ASSERT_NE(resources.module(), nullptr) << GetParam();
  const std::string manifest = resources.Manifest();
  // These are exact substring searches, so spacing and attribute order matter; an empty manifest
  // fails all three.
  for (const char* wanted :
       {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
        "WindowsSettings\">PerMonitorV2</dpiAwareness>",
        ">UTF-8</activeCodePage>", "name=\"Microsoft.Windows.Common-Controls\""}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << GetParam() << " lacks " << wanted;
  }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ManifestTest, testing::ValuesIn(Programs),
                         [](const auto& info) {
                           return std::string(info.param).ends_with(".scr") ? "screen_saver"
                                                                            : "program";
                         });

}  // namespace
