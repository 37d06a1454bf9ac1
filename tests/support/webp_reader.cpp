#include "support/webp_reader.h"

#include <webp/demux.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace recording_test {

namespace {

struct DecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

}  // namespace

WebpAnimation ReadWebp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  const WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    throw std::runtime_error("libwebp does not match its headers");
  }
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(
      WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    throw std::runtime_error("libwebp cannot read " + path + " as an animation");
  }
  WebpAnimation animation;
  animation.width = static_cast<int32_t>(info.canvas_width);
  animation.height = static_cast<int32_t>(info.canvas_height);
  animation.loop_count = static_cast<int32_t>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    uint8_t* canvas = nullptr;
    int end_ms = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &end_ms)) {
      throw std::runtime_error("libwebp cannot decode frame " +
                               std::to_string(animation.frames.size()) + " of " + path);
    }
    animation.end_ms.push_back(end_ms);
    RgbImage frame{animation.width, animation.height, {}};
    const size_t pixels =
        static_cast<size_t>(animation.width) * static_cast<size_t>(animation.height);
    frame.pixels.reserve(pixels);
    for (size_t p = 0; p < pixels; ++p) {
      const uint8_t* rgba = canvas + p * 4;
      frame.pixels.push_back({rgba[0], rgba[1], rgba[2]});
      animation.every_pixel_opaque = animation.every_pixel_opaque && rgba[3] == 255;
    }
    animation.frames.push_back(std::move(frame));
  }
  return animation;
}

}  // namespace recording_test
