// SPDX-License-Identifier: MIT
// Uncompressed YUV4MPEG2 video, written directly at the emulated rate.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/picture_shape.h"
#include "platform/record/files/output_file.h"
#include "platform/record/video/video_picture.h"

namespace platform {

// Every frame, 4:4:4 so that one-pixel lines keep their colour, at the exact
// refresh rate as a fraction, in the recording's shape: whole pixels, and the
// aspect told in the header (A5:6 for 4:3 on the 200 rows, else A1:1).
class Y4mRecorder final : public Recorder {
 public:
  Y4mRecorder(std::string path, RefreshRate rate, PictureShape shape);
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  void WriteFrame(std::span<const uint8_t> picture);

  OutputFile file_;
  VideoPicture picture_;
};

}  // namespace platform
