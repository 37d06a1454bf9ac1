// SPDX-License-Identifier: MIT
#include "platform/record/gif/gif_recorder.h"

#include <algorithm>
#include <array>

#include "platform/record/emulated_time.h"

namespace platform {

namespace {

// The shortest delay a GIF frame is given, from which the constructor derives the ticks per frame.
constexpr int64_t ShortestDelayCs = 2;
constexpr int64_t HundredthsPerSecond = 100;
// "GIF89a" and the logical screen descriptor, after which the global table starts.
constexpr long GlobalTableOffset = 13;
constexpr uint8_t GlobalTableOf256 = 0xF7;  // present, eight-bit colour, 2^8 entries
// The application extension that players know as "loop for ever", and the trailer.
constexpr std::array<uint8_t, 19> LoopForever = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                                 'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
constexpr std::array<uint8_t, 1> Trailer = {0x3B};

}  // namespace

// The ticks per frame are a division rounded up: at 60 Hz (120 + 99) / 100 = 2, at 50 Hz (100 +
// 99) / 100 = 1. The header goes out here with a colour table that is still empty, to be
// overwritten by Finish.
GifRecorder::GifRecorder(std::string path, RefreshRate rate, PictureShape shape)
    : rate_(rate),
      ticks_per_frame_(std::max<int64_t>(
          1, (ShortestDelayCs * rate_.numerator + HundredthsPerSecond * rate_.denominator - 1) /
                 (HundredthsPerSecond * rate_.denominator))),
      rows_({shape.four_three, shape.ScaleOr(1)}),
      file_(std::move(path)),
      pending_(std::make_unique<StoredFrame>()),
      latest_(std::make_unique<StoredFrame>()) {
  const int32_t width = rows_.Width();
  const int32_t height = rows_.Height();
  const std::array<uint8_t, GlobalTableOffset> header = {'G',
                                                         'I',
                                                         'F',
                                                         '8',
                                                         '9',
                                                         'a',
                                                         static_cast<uint8_t>(width & 0xFF),
                                                         static_cast<uint8_t>(width >> 8),
                                                         static_cast<uint8_t>(height & 0xFF),
                                                         static_cast<uint8_t>(height >> 8),
                                                         GlobalTableOf256,
                                                         0,
                                                         0};
  file_.Write(header);
  file_.Write(colours_.Bytes());
  file_.Write(LoopForever);
}

GifRecorder::~GifRecorder() = default;

// Measured from the first frame rather than from the last one, so rounding errors do not add up
// over a long recording.
int64_t GifRecorder::Hundredths(int64_t tick) const {
  return RoundedTime(tick - first_tick_, rate_, HundredthsPerSecond);
}

void GifRecorder::AddFrame(const Frame& frame) {
  // Negative until a frame has come. latest_ gets only the tick, not the picture: being equal to
  // pending_'s, it keeps the loop below from sending latest_ before a newer frame is stored.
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
    // With a step of 2 and frames at ticks 0, 1 and 5, frame 0 is sent as ending at 2 and frame 1
    // takes over from there. If nothing newer was seen, pending_ just lasts longer.
    if (latest_->tick > pending_->tick) {
      SendPending(next_start_);
      pending_ = std::move(latest_);
      latest_ = std::make_unique<StoredFrame>();
      pending_start_ = next_start_;
    }
  }
  if (next_start_ == frame.tick) {
    SendPending(frame.tick);
    // SendPending has moved the old frame away, so a new one is needed before storing.
    pending_ = std::make_unique<StoredFrame>();
    pending_->Store(frame);
    pending_start_ = frame.tick;
    next_start_ += ticks_per_frame_;
  }
  // Kept even between two starts, in case the tick of the next start is skipped.
  latest_->Store(frame);
}

void GifRecorder::SendPending(int64_t end_tick) {
  // Makes room before starting more work, so no more frames than workers are held at a time.
  if (compressing_.Size() >= compressing_.Workers()) {
    WriteOldest();
  }
  const auto delay_cs = static_cast<int32_t>(Hundredths(end_tick) - Hundredths(pending_start_));
  std::shared_ptr<const StoredFrame> picture = std::move(pending_);
  // The plan is made here, on the calling thread, while the capture is built, so global colours
  // are added in frame order. The worker shares ownership of both pictures, but refers to rows_,
  // which must outlive the work.
  compressing_.Start(
      [before = sent_, picture, plan = PlanGifFrame(sent_.get(), *picture, colours_), delay_cs,
       &rows = rows_] { return EncodeGifFrame(before.get(), *picture, plan, delay_cs, rows); });
  sent_ = std::move(picture);
}

void GifRecorder::WriteOldest() {
  file_.Write(compressing_.TakeOldest());
}

// The last GIF frame gets a full step as its delay. No frame may follow, as pending_ has been
// moved away.
void GifRecorder::Finish() {
  if (first_tick_ >= 0) {
    SendPending(next_start_);
  }
  while (!compressing_.Empty()) {
    WriteOldest();
  }
  file_.Write(Trailer);
  // By now every frame has been planned, so the table is final.
  file_.WriteAt(GlobalTableOffset, colours_.Bytes());
  file_.Commit();
}

}  // namespace platform
