// SPDX-License-Identifier: MIT
// Compressed video (.mp4, .webm, .mkv) through an ffmpeg process that reads
// raw frames on its standard input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/picture_shape.h"
#include "platform/record/files/staged_path.h"
#include "platform/record/video/ffmpeg_process.h"
#include "platform/record/video/video_picture.h"

namespace platform {

// ffmpeg writes the staged file, which is renamed once ffmpeg has exited with
// success. The recording's shape enlarges by whole pixels, so edges stay
// sharp, and tags the 200 rows with its aspect.
class FfmpegRecorder final : public Recorder {
 public:
  // extension is the name's, with its dot; throws OutputError when ffmpeg
  // cannot be started.
  // A shape without a scale takes the encoding's own: 2 for mp4 and webm, else 1.
  FfmpegRecorder(std::string path, std::string_view extension, RefreshRate rate,
                 PictureShape shape);
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  // Sends one picture to ffmpeg; throws OutputError when ffmpeg is gone.
  void Send(std::span<const uint8_t> picture);
  // The one line for an ffmpeg that failed: its last message, or how it ended.
  [[noreturn]] void ThrowStopped();

  StagedPath path_;
  VideoPicture picture_;
  FfmpegProcess ffmpeg_;  // after path_: stopped before the staged file is removed
};

}  // namespace platform
