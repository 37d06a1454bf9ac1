/*
 * Turns a stream of ticked frames into a looping GIF whose pictures are compressed side by side
 * and written in order. AddFrame lays the frames on a grid of start ticks and holds back one
 * pending picture, because its delay is known only when the next one starts. SendPending hands
 * that picture to an asynchronous task, and WriteOldest appends the results from the front of the
 * queue. The giflib handle kept here writes the header and the trailer into the same file, so
 * Finish drains the queue before closing it.
 */
#include "platform/record/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <thread>

namespace platform {

namespace {

constexpr int ColourBits = 8;
constexpr int64_t ShortestDelayCs = 2;
constexpr int64_t HundredthsPerSecond = 100;
constexpr size_t MostWorkers = 8;
constexpr uint8_t LoopForever[] = {1, 0, 0};

}  // namespace

void GifRecorder::GifCloser::operator()(GifFileType* gif) const {
  int error = 0;
  EGifCloseFile(gif, &error);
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
    return 0;
  }
}

// The grid step is the delay floor in ticks, rounded up: at 70/1 Hz it is (2 * 70 + 99) / 100 = 2.
// hardware_concurrency may return 0, hence the lower bound of one worker.
GifRecorder::GifRecorder(std::string path, const Settings& settings)
    : rate_(settings.refresh),
      ticks_per_frame_(std::max<int64_t>(
          1, (ShortestDelayCs * rate_.numerator + HundredthsPerSecond * rate_.denominator - 1) /
                 (HundredthsPerSecond * rate_.denominator))),
      rows_(std::max(settings.scale, 1), settings.aspect == Aspect::FourThree),
      workers_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MostWorkers)),
      file_(std::move(path)),
      pending_(std::make_unique<StoredFrame>()),
      latest_(std::make_unique<StoredFrame>()) {
  int error = 0;
  gif_.reset(EGifOpen(this, WriteBytes, &error));
  if (!gif_) {
    Fail(error);
  }
  // Must come before the screen descriptor, since giflib writes the version along with it.
  EGifSetGifVersion(gif_.get(), true);
  // The application extension that players know as "loop for ever".
  if (EGifPutScreenDesc(gif_.get(), rows_.Width(), rows_.Height(), ColourBits, 0, nullptr) ==
          GIF_ERROR ||
      EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_.get(), sizeof LoopForever, LoopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_.get()) == GIF_ERROR) {
    Fail(gif_->Error);
  }
}

// Workers still compressing are waited for by their futures.
GifRecorder::~GifRecorder() = default;

// Rounds to the nearest hundredth since the first frame. Delays are differences of these times, so
// rounding errors do not add up: at 70 Hz, ticks 0, 2, 4, 6, 8 give 0, 3, 6, 9, 11.
int64_t GifRecorder::Hundredths(int64_t tick) const {
  const __int128 scaled = __int128{tick - first_tick_} * HundredthsPerSecond * rate_.denominator;
  return static_cast<int64_t>((2 * scaled + rate_.numerator) / (2 * rate_.numerator));
}

void GifRecorder::AddFrame(const Frame& frame) {
  if (first_tick_ < 0) {
    first_tick_ = frame.tick;
    pending_->Store(frame);
    pending_start_ = frame.tick;
    latest_->tick = frame.tick;
    next_start_ = frame.tick + ticks_per_frame_;
    return;
  }
  // GIF frames that start at skipped ticks show the last frame seen before them.
  for (; next_start_ < frame.tick; next_start_ += ticks_per_frame_) {
    // With nothing newer to show, the pending picture stays and its delay grows instead of a
    // duplicate being sent.
    if (latest_->tick > pending_->tick) {
      SendPending(next_start_);
      pending_ = std::move(latest_);
      latest_ = std::make_unique<StoredFrame>();
      pending_start_ = next_start_;
    }
  }
  if (next_start_ == frame.tick) {
    SendPending(frame.tick);
    pending_ = std::make_unique<StoredFrame>();
    pending_->Store(frame);
    pending_start_ = frame.tick;
    next_start_ += ticks_per_frame_;
  }
  latest_->Store(frame);
}

void GifRecorder::SendPending(int64_t end_tick) {
  // Waiting for the oldest result here bounds how many pictures are held in memory.
  if (compressing_.size() >= workers_) {
    WriteOldest();
  }
  const auto delay_cs = static_cast<int32_t>(Hundredths(end_tick) - Hundredths(pending_start_));
  // The task takes the picture and leaves pending_ null, so AddFrame refills it after each call.
  // rows_ is only referenced and must outlive the tasks.
  compressing_.push_back(
      std::async(std::launch::async, [picture = std::move(pending_), delay_cs, &rows = rows_] {
        return EncodeGifFrame(*picture, delay_cs, rows);
      }));
}

void GifRecorder::WriteOldest() {
  const std::vector<uint8_t> bytes = compressing_.front().get();
  compressing_.pop_front();
  file_.Write(bytes);
}

void GifRecorder::Finish() {
  if (first_tick_ >= 0) {
    SendPending(next_start_);
  }
  while (!compressing_.empty()) {
    WriteOldest();
  }
  int error = 0;
  // Released first because EGifCloseFile frees the handle itself; the deleter must not close it
  // again.
  if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR) {
    Fail(error);
  }
  file_.Commit();
}

void GifRecorder::Fail(int error) {
  // The exception kept by WriteBytes names the real cause, so it goes before giflib's code.
  if (write_error_) {
    std::rethrow_exception(write_error_);
  }
  throw PlatformError(std::string("--record: GIF: ") + GifErrorString(error));
}

}  // namespace platform
