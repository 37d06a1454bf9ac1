/*
 * Encodes one whole picture by letting giflib write a complete single-image GIF into memory, then
 * cutting off the stream's header and trailer so that only the frame's own blocks remain. The
 * colours go into a table local to the image, so the frame depends on nothing outside it. Append
 * collects giflib's output in the vector that is finally trimmed and returned. Failures reported
 * by giflib are thrown as PlatformError, and the owning pointers release its objects on the way
 * out.
 */
#include "platform/record/gif_frame.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/frame.h"
#include "platform/platform_error.h"

namespace platform {

namespace {

constexpr int Colours = static_cast<int>(FrameColours);
constexpr int ColourBits = 8;
// "GIF89a" and the logical screen descriptor, which come before the frame.
constexpr size_t StreamHeaderBytes = 13;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t Trailer = 0x3B;

// Closes the file when an exception unwinds; the error is dropped, since one is already being
// thrown.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct ColourMapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib's write callback; UserData is the vector given to EGifOpen. Returning any other count
// than length would be taken as a failed write.
int Append(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

[[noreturn]] void Fail(int error) {
  throw PlatformError(std::string("--record: GIF: ") + GifErrorString(error));
}

}  // namespace

std::vector<uint8_t> EncodeGifFrame(const StoredFrame& picture, int32_t delay_cs,
                                    const IndexedRows& rows) {
  std::vector<uint8_t> stream;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&stream, Append, &error));
  std::unique_ptr<ColorMapObject, ColourMapFreer> colour_map(GifMakeMapObject(Colours, nullptr));
  if (!gif || !colour_map) {
    Fail(error);
  }
  for (int i = 0; i < Colours; ++i) {
    const EightBitRgb colour = EightBitColour(picture.colours, static_cast<size_t>(i));
    colour_map->Colors[i] = {colour.red, colour.green, colour.blue};
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // Selects GIF89a, the version that has graphic control extensions. It must precede the screen
  // descriptor, with which giflib writes the version.
  EGifSetGifVersion(gif.get(), true);
  // No global colour map is passed, so the frame starts right after the 13 header bytes. The
  // extension must come before the image it applies to.
  if (EGifPutScreenDesc(gif.get(), rows.Width(), rows.Height(), ColourBits, 0, nullptr) ==
          GIF_ERROR ||
      EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, rows.Width(), rows.Height(), false, colour_map.get()) ==
          GIF_ERROR) {
    Fail(gif->Error);
  }
  std::vector<uint8_t> line(static_cast<size_t>(rows.Width()));
  rows.ForEachRow(picture.pixels, [&](std::span<const uint8_t> row) {
    // giflib takes the row as writable.
    std::copy(row.begin(), row.end(), line.begin());
    if (EGifPutLine(gif.get(), line.data(), rows.Width()) == GIF_ERROR) {
      Fail(gif->Error);
    }
  });
  // Closing writes the trailer, so the stream is complete only after this. release() keeps
  // GifCloser from closing the file again.
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) {
    Fail(error);
  }
  // What lies between the stream's header and its trailer is the frame.
  if (stream.size() <= StreamHeaderBytes + 1 || stream[StreamHeaderBytes] != ExtensionIntroducer ||
      stream.back() != Trailer) {
    throw PlatformError("--record: GIF: giflib wrote an unexpected layout");
  }
  // The trailer is one byte; what is left can be joined with other frames under a shared header.
  stream.pop_back();
  stream.erase(stream.begin(), stream.begin() + StreamHeaderBytes);
  return stream;
}

}  // namespace platform
