// SPDX-License-Identifier: MIT
// The WebP recorder: any run of frames (palettes changed, areas redrawn,
// enlarged, 4:3 rows, ticks skipped), read back through libwebp's animation
// decoder, gives every frame exactly and opaque, and its header's alpha flag
// is set exactly when a frame holds alpha.
#include <webp/demux.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_sequence.h"
#include "fuzz_check.h"
#include "platform/record/webp/webp_recorder.h"

namespace {

using fuzzing::Require;

// Records a sequence of frames with the WebP recorder and checks the file through libwebp.
// ExpectFrames reads the file into memory, lets ExpectAlphaFlag compare the header with the frames
// through the demuxer, then decodes the animation and compares each canvas with the stored frame's
// picture. Both passes read the same buffer.
constexpr int64_t TicksPerFrame = 1;  // every tick is a frame

void ExpectAlphaFlag(const WebPData& data) {
  WebPDemuxer* const demuxer = WebPDemux(&data);
  Require(demuxer != nullptr, "libwebp demultiplexes the file");
  const bool flag = (WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  bool frame_alpha = false;
  WebPIterator frame;
  // The demuxer numbers frames from 1; 0 would ask for the last one. The iterator is released only
  // after a successful start, and before the demuxer it came from is deleted.
  if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
    do {
      frame_alpha = frame_alpha || frame.has_alpha != 0;
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demuxer);
  Require(flag == frame_alpha, "the alpha flag is set exactly when a frame holds alpha");
}

void ExpectFrames(const std::string& path, const fuzzing::FrameSequence& sequence) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  // Only a view: libwebp's demuxer and decoder keep pointing into bytes, so the vector has to
  // outlive both.
  const WebPData data = {bytes.data(), bytes.size()};
  ExpectAlphaFlag(data);
  WebPAnimDecoderOptions options;
  Require(WebPAnimDecoderOptionsInit(&options) != 0, "libwebp matches its headers");
  // Four bytes a pixel without premultiplied alpha, matching the 4 handed to Expected and the
  // factor in canvas_bytes.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* const decoder = WebPAnimDecoderNew(&data, &options);
  Require(decoder != nullptr, "libwebp reads the file as an animation");
  WebPAnimInfo info;
  Require(WebPAnimDecoderGetInfo(decoder, &info) != 0, "libwebp reads the animation's header");
  // With the counts equal, one WebPAnimDecoderGetNext for each stored frame reads the animation to
  // its end.
  Require(info.frame_count == sequence.frames.size(), "every tick is one frame");
  const platform::IndexedRows rows({sequence.four_three, sequence.scale});
  Require(info.canvas_width == static_cast<uint32_t>(rows.Width()) &&
              info.canvas_height == static_cast<uint32_t>(rows.Height()),
          "the canvas is the enlarged picture");
  const size_t canvas_bytes = static_cast<size_t>(rows.Width() * rows.Height()) * 4;
  for (const platform::StoredFrame& frame : sequence.frames) {
    // Points into the decoder's own memory, which the next call overwrites, so it is compared at
    // once and not freed here. It holds the full canvas, even when the file stores just a changed
    // area.
    uint8_t* canvas = nullptr;
    int end_ms = 0;
    Require(WebPAnimDecoderGetNext(decoder, &canvas, &end_ms) != 0, "every frame decodes");
    const std::vector<uint8_t> expected = fuzzing::Expected(frame, rows, 4);
    Require(std::memcmp(canvas, expected.data(), canvas_bytes) == 0,
            "every frame decodes to its picture, opaque");
  }
  WebPAnimDecoderDelete(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::RecordAndCheck<platform::WebpRecorder>(data, size, TicksPerFrame, "out.webp",
                                                         ExpectFrames);
}
