// SPDX-License-Identifier: MIT
// A lossless animated WebP of every tick at the emulated pace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/frame.h"
#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/indexed_rows.h"
#include "platform/picture/picture_shape.h"
#include "platform/record/files/output_file.h"
#include "platform/record/ordered_work.h"
#include "platform/record/webp/webp_frame.h"

namespace platform {

// Every tick recorded is a frame, exact, lasting from its start to the next
// one's, each rounded to emulated milliseconds, so frames last 14 or 15 ms
// at the VGA rate and the total stays within half a millisecond of the
// emulated time; where ticks were skipped (a delay outlasted one) a frame
// simply lasts longer. The animation loops for ever. Frames hold only the
// area that changed, and none is disposed, so each one builds on the last.
// The picture takes the recording's shape in whole pixels (IndexedRows).
//
// Encoding is nearly all the work: frames are encoded on worker threads, a
// few at a time, and written in order as they are done, each once the next
// tick gives its duration. The file's size is written last, into its header,
// and the flag that tells whether any frame holds transparent pixels.
class WebpRecorder final : public Recorder {
 public:
  WebpRecorder(std::string path, RefreshRate rate, PictureShape shape);
  ~WebpRecorder() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  // Writes the oldest frame once it is encoded, shown until end_ms.
  void WriteOldest(int64_t end_ms);

  const RefreshRate rate_;
  const IndexedRows rows_;
  OutputFile file_;
  // Each frame noted with its start in ms.
  OrderedWork<WebpFrame, int64_t> encoding_{"--record: WebP"};
  std::shared_ptr<const StoredFrame> before_;  // the picture of the frame sent last
  int64_t first_tick_ = -1;
  uint64_t riff_bytes_ = 0;  // the file's bytes after the RIFF chunk header
  bool any_alpha_ = false;   // a frame holds transparent pixels, as the header then says
};

}  // namespace platform
