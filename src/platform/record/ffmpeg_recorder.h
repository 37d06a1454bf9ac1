// Compressed video (.mp4, .webm, .mkv) through an ffmpeg process that reads
// raw frames from a socket on its standard input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/record/recorder.h"
#include "platform/record/staged_path.h"
#include "platform/record/video_picture.h"
#include "platform/settings.h"

namespace platform {

// ffmpeg is started without a shell, in its own process group so that the
// terminal's Ctrl+C reaches only us and the recording still ends cleanly. It
// writes to the staged name, which is renamed once it has exited with success.
// Frames go over a socket with MSG_NOSIGNAL, so an ffmpeg that dies is an
// error to report, not a SIGPIPE that kills us. --scale and --aspect=4:3 are
// applied by whole pixels and repeated rows, so edges stay sharp. A skipped
// tick repeats the frame before it, so the video keeps the pace.
class FfmpegRecorder final : public Recorder {
 public:
  // extension is the name's, with its dot; throws PlatformError when ffmpeg
  // cannot be started.
  FfmpegRecorder(std::string path, std::string_view extension, const Settings& settings);
  ~FfmpegRecorder() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  // Sends one picture to ffmpeg; throws PlatformError when ffmpeg is gone.
  void Send(std::span<const uint8_t> picture);
  // Closes the frame socket and waits for ffmpeg; returns its wait status.
  int Wait();
  // The one line for an ffmpeg that failed: its last message, or its status.
  [[noreturn]] void ThrowStopped(int status);

  StagedPath path_;
  VideoPicture picture_;
  int frames_fd_ = -1;    // our end of ffmpeg's standard input
  int messages_fd_ = -1;  // an unnamed file holding ffmpeg's standard error
  pid_t child_ = -1;
  int64_t last_tick_ = -1;
};

}  // namespace platform
