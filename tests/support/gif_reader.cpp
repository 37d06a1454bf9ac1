#include "support/gif_reader.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

namespace recording_test {

namespace {

bool IsLoopForever(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& application = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (application.Function == APPLICATION_EXT_FUNC_CODE && application.ByteCount == 11 &&
        std::memcmp(application.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

GifAnimation ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    throw std::runtime_error("giflib cannot open " + path + ": " + GifErrorString(error));
  }
  if (DGifSlurp(gif) != GIF_OK) {
    const std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    throw std::runtime_error("giflib cannot decode " + path + ": " + message);
  }
  GifAnimation animation;
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  animation.loops_forever = gif->ImageCount > 0 && IsLoopForever(gif->SavedImages[0]);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    animation.delays_cs.push_back(control.DelayTime);
    if (desc.Left != 0 || desc.Top != 0 || desc.Width != gif->SWidth ||
        desc.Height != gif->SHeight || desc.ColorMap == nullptr) {
      animation.every_frame_whole_with_local_colours = false;
      continue;
    }
    RgbImage frame{desc.Width, desc.Height, {}};
    for (int p = 0; p < desc.Width * desc.Height; ++p) {
      const GifColorType colour = desc.ColorMap->Colors[image.RasterBits[p]];
      frame.pixels.push_back({colour.Red, colour.Green, colour.Blue});
    }
    animation.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  return animation;
}

}  // namespace recording_test
