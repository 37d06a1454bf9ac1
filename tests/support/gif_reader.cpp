// SPDX-License-Identifier: MIT
#include "support/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/run_program.h"

namespace recording_test {

namespace {

// Decodes a whole GIF with giflib and replays its frames on one canvas, storing a copy of the
// canvas after each frame is drawn and before it is disposed of. Looping is recognised by a
// NETSCAPE2.0 extension block directly followed by the data block 1, 0, 0, whose last two bytes
// are a repeat count of zero, meaning forever. Once giflib has closed the file, ImageMagick reads
// it again and must find as many images. Failing to open, decode or agree throws
// std::runtime_error.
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

// ImageMagick reads an image's data only until it has every pixel, and takes
// what follows for the next block: its count of images shows whether the
// file's layout leads it astray.
void ExpectImageMagickCount(const std::string& path, int images) {
#ifdef _WIN32
  // ImageMagick is a Linux program here: the Linux build checks the same bytes.
  (void)path;
  (void)images;
  return;
#endif
  // The info: output has one line per image, so counting newlines counts images.
  const ProgramResult counted = RunProgram({"convert", path, "info:"});
  const auto lines = std::count(counted.out.begin(), counted.out.end(), '\n');
  if (counted.exit_code != 0 || lines != images) {
    throw std::runtime_error("ImageMagick reads " + std::to_string(lines) + " images in " + path +
                             " where giflib reads " + std::to_string(images) + ": " + counted.err);
  }
}

}  // namespace

GifAnimation ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    throw std::runtime_error("giflib cannot open " + path + ": " + GifErrorString(error));
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The message is copied first, because closing frees gif.
    const std::string message = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    throw std::runtime_error("giflib cannot decode " + path + ": " + message);
  }
  GifAnimation animation;
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  // giflib stores extension blocks with the image that follows them, so a loop block ahead of all
  // frames is found at the first image.
  animation.loops_forever = gif->ImageCount > 0 && IsLoopForever(gif->SavedImages[0]);
  Picture canvas{gif->SWidth, gif->SHeight,
                 std::vector<uint32_t>(static_cast<size_t>(gif->SWidth * gif->SHeight))};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    animation.delays_cs.push_back(control.DelayTime);
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    // Keeps the drawing and clearing below inside the canvas; without it a frame hanging over the
    // edge would write into the next row or past the end.
    if (colours == nullptr || desc.Left + desc.Width > gif->SWidth ||
        desc.Top + desc.Height > gif->SHeight) {
      DGifCloseFile(gif, &error);
      throw std::runtime_error(path + ": frame " + std::to_string(i) +
                               " has no colours or lies outside the screen");
    }
    animation.cropped_frames += desc.Width * desc.Height < gif->SWidth * gif->SHeight ? 1 : 0;
    animation.transparent_frames += control.TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0;
    animation.disposing_frames +=
        control.DisposalMode == DISPOSE_BACKGROUND || control.DisposalMode == DISPOSE_PREVIOUS ? 1
                                                                                               : 0;
    // Taken before drawing, since DISPOSE_PREVIOUS has to bring back the canvas without this
    // frame.
    const Picture before = canvas;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        // Without a transparent colour the field is NO_TRANSPARENT_COLOR, -1, which no raster
        // index equals.
        if (index == control.TransparentColor) {
          continue;
        }
        const GifColorType colour = colours->Colors[index];
        // Raster positions count from the frame's corner, canvas positions from the screen's: on a
        // screen 4 wide, x 2, y 1 of a frame at left 1, top 2 lands at (2 + 1) * 4 + 1 + 2 = 15.
        canvas.colours[static_cast<size_t>((desc.Top + y) * gif->SWidth + desc.Left + x)] =
            PackedColour(colour.Red, colour.Green, colour.Blue);
      }
    }
    animation.frames.push_back(canvas);
    if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    } else if (control.DisposalMode == DISPOSE_BACKGROUND) {
      // Clears only this frame's rectangle, to the same 0 the canvas starts with.
      for (int y = desc.Top; y < desc.Top + desc.Height; ++y) {
        for (int x = desc.Left; x < desc.Left + desc.Width; ++x) {
          canvas.colours[static_cast<size_t>(y * gif->SWidth + x)] = 0;
        }
      }
    }
  }
  DGifCloseFile(gif, &error);
  ExpectImageMagickCount(path, static_cast<int>(animation.frames.size()));
  return animation;
}

}  // namespace recording_test
