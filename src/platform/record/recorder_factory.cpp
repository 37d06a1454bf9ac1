// SPDX-License-Identifier: MIT
#include "platform/record/recorder_factory.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/record/files/record_name.h"
#include "platform/record/gif/gif_recorder.h"
#include "platform/record/png_recorder.h"
#include "platform/record/video/ffmpeg_recorder.h"
#include "platform/record/video/y4m_recorder.h"
#include "platform/record/webp/webp_recorder.h"

namespace platform {

namespace {

// Kept in lower case, because EndsWith lowers only the characters of the name.
constexpr std::array<std::string_view, 3> FfmpegExtensions = {".mp4", ".webm", ".mkv"};

// Extensions are told apart without regard to case: out.GIF is a GIF.
bool EndsWith(std::string_view text, std::string_view end) {
  // The length test comes first: with a shorter text, the subtraction below would point before its
  // beginning.
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char lower, char c) {
                      // tolower is undefined for negative values other than EOF, which a plain
                      // char beyond ASCII can be, hence the cast.
                      return lower == std::tolower(static_cast<unsigned char>(c));
                    });
}

}  // namespace

std::unique_ptr<Recorder> CreateRecorder(const Settings& settings) {
  const std::string& name = settings.record;
  // PNG, GIF and WebP take the indexed shape; Y4M and the FFmpeg formats take the video one.
  const PictureShape indexed = ShapeOfIndexedPicture(settings.aspect, settings.scale);
  const PictureShape video = ShapeOfVideo(settings.aspect, settings.scale);
  std::optional<NumberedName> numbered = ParseNumberedName(name);
  // PNG is tested first because it alone accepts a frame number. The check after it then rejects
  // numbered names for all other formats, so their recorders get a plain name.
  if (EndsWith(name, ".png")) {
    return std::make_unique<PngRecorder>(name, std::move(numbered), indexed);
  }
  if (numbered) {
    throw PlatformError("--record=" + name + ": only .png names take a frame number");
  }
  if (EndsWith(name, ".gif")) {
    return std::make_unique<GifRecorder>(name, settings.refresh, indexed);
  }
  if (EndsWith(name, ".webp")) {
    return std::make_unique<WebpRecorder>(name, settings.refresh, indexed);
  }
  if (EndsWith(name, ".y4m")) {
    return std::make_unique<Y4mRecorder>(name, settings.refresh, video);
  }
  for (const std::string_view extension : FfmpegExtensions) {
    if (EndsWith(name, extension)) {
      // Passes the table's spelling, so out.MP4 still hands over ".mp4".
      return std::make_unique<FfmpegRecorder>(name, extension, settings.refresh, video);
    }
  }
  throw PlatformError("--record=" + name +
                      ": expected a name ending in .png, .gif, .webp, .y4m, .mp4, .webm or .mkv");
}

}  // namespace platform
