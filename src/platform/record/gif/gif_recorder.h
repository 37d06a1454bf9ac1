// SPDX-License-Identifier: MIT
// An animated GIF that plays at the emulated pace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/indexed_rows.h"
#include "platform/picture/picture_shape.h"
#include "platform/record/files/output_file.h"
#include "platform/record/gif/gif_frame.h"
#include "platform/record/ordered_work.h"

namespace platform {

// Players treat delays below two hundredths as ten, so a GIF frame lasts the
// fewest whole ticks that make two hundredths: every second tick at the VGA
// rate (and at 60 Hz), every tick at 50 Hz and below. A GIF frame starts at
// the first tick recorded and every that many ticks after, showing what the
// screen showed then. Palette cycling changes colours without touching the
// pixels, so each frame holds only the area whose colours changed since the
// frame before, with the pixels that kept their colour transparent, and
// finds its colours anew, in the global table or a small one of its own; no
// frame is disposed, so each one builds on the last. A frame's delay is the
// difference of its start and the next one's, each rounded to hundredths of
// emulated time, so delays are 2 or 3 at the VGA rate and the total stays
// within half a hundredth of the emulated time. Where ticks were skipped
// (a delay outlasted one) a frame simply lasts longer. The picture takes the
// recording's shape in whole pixels (IndexedRows), so colour indices stay exact.
//
// Frames are planned in order, as they share the global colour table, and
// compressed, nearly all the work, on worker threads, a few at a time, then
// written in order as they are done. The global table is written last, into
// the room kept for it in the header.
class GifRecorder final : public Recorder {
 public:
  GifRecorder(std::string path, RefreshRate rate, PictureShape shape);
  ~GifRecorder() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  // Hundredths of emulated time from the first frame to tick.
  int64_t Hundredths(int64_t tick) const;
  // Hands pending_, shown from its start until end_tick, to a worker.
  void SendPending(int64_t end_tick);
  // Writes the oldest compressed frame once it is done.
  void WriteOldest();

  const RefreshRate rate_;
  const int64_t ticks_per_frame_;
  const IndexedRows rows_;
  OutputFile file_;
  GifColourTable colours_;
  OrderedWork<std::vector<uint8_t>> compressing_{"--record: GIF"};
  // The GIF frame sent last, which the next one is drawn over; the GIF frame
  // that waits for its delay and the tick it starts at, the last frame seen,
  // and the tick at which the next GIF frame starts.
  std::shared_ptr<const StoredFrame> sent_;
  std::unique_ptr<StoredFrame> pending_;
  int64_t pending_start_ = 0;
  std::unique_ptr<StoredFrame> latest_;
  int64_t first_tick_ = -1;
  int64_t next_start_ = 0;
};

}  // namespace platform
