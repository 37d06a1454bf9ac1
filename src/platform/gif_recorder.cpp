/*
 * Encodes frames as a looping GIF while holding one picture back: a GIF frame's delay precedes its
 * pixels, so AddFrame keeps a picture in pending_ until the next start is known. latest_ keeps the
 * most recent frame to fill starts whose ticks were skipped. What giflib produces passes through
 * WriteBytes into file_, and Finish writes the held picture, closes the stream and only then
 * commits the file.
 */
#include "platform/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>

namespace platform {

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr int Colours = 256;
constexpr int ColourBits = 8;
constexpr int64_t TicksPerGifFrame = 2;
constexpr int64_t HundredthsPerSecond = 100;

void Copy(const Frame& frame, auto& picture) {
  picture.tick = frame.tick;
  std::copy(frame.pixels.begin(), frame.pixels.end(), picture.pixels.begin());
  std::copy(frame.colours.begin(), frame.colours.end(), picture.colours.begin());
}

}  // namespace

void GifRecorder::GifCloser::operator()(GifFileType* gif) const {
  int error = 0;
  // When the recorder is destroyed without Finish, closing can still call WriteBytes; gif_ is
  // declared after file_ and write_error_, so both still exist then. A destructor has nowhere to
  // report the error.
  EGifCloseFile(gif, &error);
}

void GifRecorder::ColourMapFreer::operator()(ColorMapObject* map) const {
  GifFreeMapObject(map);
}

int GifRecorder::WriteBytes(GifFileType* gif, const uint8_t* bytes, int length) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  // giflib is C: an exception must not unwind through it, so it is kept and
  // thrown once giflib has returned its error.
  try {
    self->file_.Write({bytes, static_cast<size_t>(length)});
    return length;
  } catch (...) {
    self->write_error_ = std::current_exception();
    // A count short of length makes giflib report a failed write, which leads the caller to Fail.
    return 0;
  }
}

GifRecorder::GifRecorder(std::string path, const Settings& settings)
    : rate_(settings.refresh),
      repeat_fifth_row_(settings.aspect == Aspect::FourThree),
      file_(std::move(path)),
      colour_map_(GifMakeMapObject(Colours, nullptr)),
      pending_(std::make_unique<Picture>()),
      latest_(std::make_unique<Picture>()) {
  int error = 0;
  gif_.reset(EGifOpen(this, WriteBytes, &error));
  if (!gif_ || !colour_map_) {
    Fail(error);
  }
  EGifSetGifVersion(gif_.get(), true);
  const int height = repeat_fifth_row_ ? Height + Height / 5 : Height;
  // Loop for ever: the application extension that players know for it.
  const uint8_t loop[] = {1, 0, 0};
  if (EGifPutScreenDesc(gif_.get(), Width, height, ColourBits, 0, nullptr) == GIF_ERROR ||
      EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_.get(), sizeof loop, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_.get()) == GIF_ERROR) {
    Fail(gif_->Error);
  }
}

GifRecorder::~GifRecorder() = default;

int64_t GifRecorder::Hundredths(int64_t tick) const {
  // Rounds to the nearest hundredth by adding half the divisor. At 70 ticks per second, ticks 2,
  // 4, 6 and 8 after the first give 3, 6, 9 and 11, hence delays of 3, 3, 3 and 2. The wide type
  // keeps the product from overflowing.
  const __int128 scaled = __int128{tick - first_tick_} * HundredthsPerSecond * rate_.denominator;
  return static_cast<int64_t>((2 * scaled + rate_.numerator) / (2 * rate_.numerator));
}

void GifRecorder::AddFrame(const Frame& frame) {
  if (first_tick_ < 0) {
    first_tick_ = frame.tick;
    Copy(frame, *pending_);
    pending_start_ = frame.tick;
    // Only the tick is set: being equal to pending_'s, it keeps the blank pixels of latest_ from
    // being taken for a newer picture.
    latest_->tick = frame.tick;
    next_start_ = frame.tick + TicksPerGifFrame;
    return;
  }
  // GIF frames that start at skipped ticks show the last frame seen before them.
  for (; next_start_ < frame.tick; next_start_ += TicksPerGifFrame) {
    // After the swap latest_ holds the older picture, so further skipped starts only lengthen the
    // frame. With ticks 1, 2 and 7, picture 1 ends at 3, and picture 2 lasts from 3 to 7.
    if (latest_->tick > pending_->tick) {
      WritePending(next_start_);
      std::swap(pending_, latest_);
      pending_start_ = next_start_;
    }
  }
  if (next_start_ == frame.tick) {
    WritePending(frame.tick);
    Copy(frame, *pending_);
    pending_start_ = frame.tick;
    next_start_ += TicksPerGifFrame;
  }
  Copy(frame, *latest_);
}

void GifRecorder::WritePending(int64_t end_tick) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(Hundredths(end_tick) - Hundredths(pending_start_));
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  for (int i = 0; i < Colours; ++i) {
    colour_map_->Colors[i] = {EightBitLevel(pending_->colours[i * 3]),
                              EightBitLevel(pending_->colours[i * 3 + 1]),
                              EightBitLevel(pending_->colours[i * 3 + 2])};
  }
  const int height = repeat_fifth_row_ ? Height + Height / 5 : Height;
  GifFileType* const gif = gif_.get();
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR ||
      EGifPutImageDesc(gif, 0, 0, Width, height, false, colour_map_.get()) == GIF_ERROR) {
    Fail(gif->Error);
  }
  for (int row = 0; row < Height; ++row) {
    uint8_t* const line = pending_->pixels.data() + static_cast<size_t>(row) * Width;
    // Rows 4, 9, up to 199 go out twice, 40 extra lines that make up the declared height of 240.
    const int copies = repeat_fifth_row_ && row % 5 == 4 ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      if (EGifPutLine(gif, line, Width) == GIF_ERROR) {
        Fail(gif->Error);
      }
    }
  }
}

void GifRecorder::Finish() {
  if (first_tick_ >= 0) {
    WritePending(next_start_);
  }
  int error = 0;
  // Closing writes the GIF's trailer, so it must come before Commit. Releasing gif_ first keeps
  // its deleter from closing the same handle again.
  const int closed = EGifCloseFile(gif_.release(), &error);
  if (closed == GIF_ERROR) {
    Fail(error);
  }
  file_.Commit();
}

void GifRecorder::Fail(int error) {
  if (write_error_) {
    std::rethrow_exception(write_error_);
  }
  throw PlatformError(std::string("--record: GIF: ") + GifErrorString(error));
}

}  // namespace platform
