// SPDX-License-Identifier: MIT
#include "platform/record/video/ffmpeg_recorder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/platform_error.h"

namespace platform {

namespace {

struct Encoding {
  std::string_view extension;
  std::string_view format;
  int32_t default_scale;
  std::vector<std::string_view> options;
};

// mp4 and webm use 4:2:0 so that every player takes them: one colour for each
// two by two pixels, so they are enlarged twice by default, and a line one
// pixel thin keeps its colour instead of smearing into its neighbours; the
// conversion averages each block ("area") rather than the default bicubic
// filter, which mixes in the blocks around it. mkv
// keeps every colour exactly, losslessly.
const std::array<Encoding, 3> Encodings = {{
    {".mp4",
     "mp4",
     2,
     {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-sws_flags", "area", "-pix_fmt",
      "yuv420p", "-movflags", "+faststart"}},
    {".webm",
     "webm",
     2,
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "30",
      "-b:v", "0", "-sws_flags", "area", "-pix_fmt", "yuv420p"}},
    {".mkv", "matroska", 1, {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
}};

const Encoding& EncodingOf(std::string_view extension, std::string_view target) {
  const auto encoding = std::find_if(Encodings.begin(), Encodings.end(),
                                     [&](const Encoding& e) { return e.extension == extension; });
  if (encoding == Encodings.end()) {
    throw PlatformError("--record=" + std::string(target) + ": no video encoding for this name");
  }
  return *encoding;
}

// ffmpeg's arguments: raw rgb24 pictures of picture's size at the refresh rate
// on its standard input, encoded for extension into the staged file output.
// The name the user gave never reaches ffmpeg, which would take pipe:1.mkv or
// tcp://... for a protocol and -y.mkv for an option.
std::vector<std::string> Arguments(const Encoding& encoding, const VideoPicture& picture,
                                   RefreshRate refresh, bool four_three, const StagedPath& output) {
  const std::string size = std::to_string(picture.Width()) + "x" + std::to_string(picture.Height());
  const std::string rate =
      std::to_string(refresh.numerator) + "/" + std::to_string(refresh.denominator);
  std::vector<std::string> arguments = {
      "-hide_banner", "-nostdin", "-loglevel", "error",      "-y", "-f", "rawvideo", "-pix_fmt",
      "rgb24",        "-s",       size,        "-framerate", rate, "-i", "pipe:0"};
  arguments.insert(arguments.end(), encoding.options.begin(), encoding.options.end());
  if (four_three) {
    // The 200 rows as they are, told to show at 4:3 (pixels 5:6), as on the CRT.
    arguments.insert(arguments.end(), {"-aspect", "4:3"});
  }
  arguments.insert(arguments.end(), {"-f", std::string(encoding.format), FfmpegOutputName(output)});
  return arguments;
}

}  // namespace

FfmpegRecorder::FfmpegRecorder(std::string path, std::string_view extension, RefreshRate rate,
                               PictureShape shape)
    : path_(std::move(path)),
      picture_(shape.ScaleOr(EncodingOf(extension, path_.Target()).default_scale)),
      ffmpeg_(
          Arguments(EncodingOf(extension, path_.Target()), picture_, rate, shape.four_three, path_),
          path_) {}

void FfmpegRecorder::AddFrame(const Frame& frame) {
  for (int64_t skipped = picture_.TicksSkippedBefore(frame.tick); skipped > 0; --skipped) {
    Send(picture_.Last());
  }
  Send(picture_.Rgb(frame));
}

void FfmpegRecorder::Send(std::span<const uint8_t> picture) {
  if (!ffmpeg_.Send(picture)) {
    ffmpeg_.Wait();
    ThrowStopped();
  }
}

void FfmpegRecorder::Finish() {
  if (!ffmpeg_.Wait()) {
    ThrowStopped();
  }
  // ffmpeg exits with 0 even when writing the file's end failed (the index of
  // an mp4, moved to the front by +faststart, or the cues of a WebM, on a full
  // disk), and a reader then finds no video in it. It runs at -loglevel error,
  // so anything it says is an error: a file it had anything to say about is
  // not taken as complete.
  if (ffmpeg_.Spoke()) {
    throw OutputError("--record=" + path_.Target() +
                      ": ffmpeg could not complete it: " + ffmpeg_.LastMessage());
  }
  path_.Commit();
}

void FfmpegRecorder::ThrowStopped() {
  throw OutputError("--record=" + path_.Target() + ": ffmpeg stopped: " + ffmpeg_.LastMessage());
}

}  // namespace platform
