// SPDX-License-Identifier: MIT
// The GIF recorder: any run of frames (palettes changed, areas redrawn,
// enlarged, 4:3 rows, ticks skipped), read back through giflib and
// composited as a player does, gives every frame exactly.
#include <gif_lib.h>

#include <string>

#include "frame_sequence.h"
#include "fuzz_check.h"
#include "platform/record/gif/gif_recorder.h"

namespace {

using fuzzing::Require;

constexpr int64_t TicksPerFrame = 2;  // at the VGA rate

// Composites every frame giflib reads over what the frames before it left,
// and checks it against the frame it was made from.
void ExpectFrames(const std::string& path, const fuzzing::FrameSequence& sequence) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  Require(gif != nullptr, "giflib opens the file");
  Require(DGifSlurp(gif) == GIF_OK, "giflib decodes the file");
  Require(static_cast<size_t>(gif->ImageCount) == sequence.frames.size(),
          "every frame is one GIF frame");
  const platform::IndexedRows rows({sequence.four_three, sequence.scale});
  Require(gif->SWidth == rows.Width() && gif->SHeight == rows.Height(),
          "the screen is the enlarged picture");
  std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth * gif->SHeight) * 3);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    Require(control.DisposalMode != DISPOSE_BACKGROUND && control.DisposalMode != DISPOSE_PREVIOUS,
            "no frame is disposed");
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    Require(colours != nullptr, "every frame has colours");
    Require(desc.Left >= 0 && desc.Top >= 0 && desc.Left + desc.Width <= gif->SWidth &&
                desc.Top + desc.Height <= gif->SHeight,
            "every frame lies on the screen");
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor) {
          continue;
        }
        Require(index < colours->ColorCount, "every index has a colour");
        const GifColorType colour = colours->Colors[index];
        uint8_t* pixel =
            &canvas[static_cast<size_t>((desc.Top + y) * gif->SWidth + desc.Left + x) * 3];
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
      }
    }
    Require(canvas == fuzzing::Expected(sequence.frames[static_cast<size_t>(i)], rows, 3),
            "every frame decodes to its picture");
  }
  DGifCloseFile(gif, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::RecordAndCheck<platform::GifRecorder>(data, size, TicksPerFrame, "out.gif",
                                                        ExpectFrames);
}
