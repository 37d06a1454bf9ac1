// SPDX-License-Identifier: MIT
#include "support/webp_reader.h"

#include <webp/demux.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace recording_test {

namespace {

// Lets unique_ptr free the libwebp object on each way out, including the throws in ReadWebp.
struct DecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// Counts the frames that cover only part of the canvas and those blended over
// it with transparent pixels. The extended header's alpha flag is set exactly
// when a frame holds alpha: set without any, checkers warn of it (webpinfo -diag).
void ReadFrameAreas(const WebPData& data, const std::string& path, WebpAnimation& animation) {
  // The demuxer points into data rather than copying it, so the caller's bytes must outlive it.
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
  if (!demuxer) {
    throw std::runtime_error("libwebp cannot demultiplex " + path);
  }
  const bool flag = (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  bool frame_alpha = false;
  WebPIterator frame;
  // Frames are numbered from 1. With no frame the counts stay as they were and frame_alpha stays
  // false, so a set alpha flag then throws below.
  if (WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
    const auto canvas_width = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    const auto canvas_height =
        static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    do {
      frame_alpha = frame_alpha || frame.has_alpha != 0;
      // The comparison adds 0 or 1, and one short side is enough: on a 640 x 400 canvas a 640 x
      // 200 frame counts once.
      animation.cropped_frames += frame.width < canvas_width || frame.height < canvas_height;
      animation.blending_frames += frame.has_alpha != 0 && frame.blend_method == WEBP_MUX_BLEND;
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  if (flag != frame_alpha) {
    throw std::runtime_error(path + (flag ? " has the alpha flag but no frame with alpha"
                                          : " has frames with alpha but not the alpha flag"));
  }
}

}  // namespace

WebpAnimation ReadWebp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives no bytes, which WebPDemux refuses, so the caller gets an
  // exception rather than an empty animation.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  const WebPData data = {bytes.data(), bytes.size()};
  WebpAnimation animation;
  ReadFrameAreas(data, path, animation);
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    throw std::runtime_error("libwebp does not match its headers");
  }
  // Four bytes a pixel in the order red, green, blue, alpha, which the copying loop below relies
  // on.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(
      WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    throw std::runtime_error("libwebp cannot read " + path + " as an animation");
  }
  animation.width = static_cast<int32_t>(info.canvas_width);
  animation.height = static_cast<int32_t>(info.canvas_height);
  animation.loop_count = static_cast<int32_t>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    // The decoder owns this buffer and reuses it for the next frame, so the pixels are copied out
    // before the loop goes round.
    uint8_t* canvas = nullptr;
    int end_ms = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &end_ms)) {
      throw std::runtime_error("libwebp cannot decode frame " +
                               std::to_string(animation.frames.size()) + " of " + path);
    }
    // Times add up from the start: frames lasting 100 ms and 50 ms give 100 and 150.
    animation.end_ms.push_back(end_ms);
    Picture frame{animation.width, animation.height, {}};
    const size_t pixels =
        static_cast<size_t>(animation.width) * static_cast<size_t>(animation.height);
    frame.colours.reserve(pixels);
    for (size_t p = 0; p < pixels; ++p) {
      // Rows follow each other without padding: at a width of 10, the pixel at x 2, y 1 is p = 12
      // and starts at byte 48.
      const uint8_t* rgba = canvas + p * 4;
      frame.colours.push_back(PackedColour(rgba[0], rgba[1], rgba[2]));
      // Alpha is not kept in the colours; one pixel below 255 in any frame makes this false for
      // good.
      animation.every_pixel_opaque = animation.every_pixel_opaque && rgba[3] == 255;
    }
    animation.frames.push_back(std::move(frame));
  }
  return animation;
}

}  // namespace recording_test
