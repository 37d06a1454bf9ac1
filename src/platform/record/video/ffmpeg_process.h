// SPDX-License-Identifier: MIT
// The ffmpeg child that a video recording writes its frames into.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform {

// ffmpeg is started without a shell, in its own process group so that the
// terminal's Ctrl+C reaches only us and the recording still ends cleanly. Its
// standard input is a socket written with MSG_NOSIGNAL, so an ffmpeg that dies
// is an error to report, not a SIGPIPE that kills us; its standard error goes
// to an unnamed file, whose last line explains a failure, and its standard
// output to /dev/null. It inherits the one file it writes as a descriptor.
class FfmpegProcess {
 public:
  // arguments follow the program's name and name output_fd as /dev/fd/N;
  // target is the recording's name, for the error lines. Throws OutputError
  // when ffmpeg cannot be started.
  FfmpegProcess(std::vector<std::string> arguments, std::string_view target, int output_fd);
  // An ffmpeg still running is stopped: the file it writes will be removed.
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  // Writes bytes to ffmpeg's standard input; false once ffmpeg has gone, or
  // was killed for being stopped once the run was to end.
  bool Send(std::span<const uint8_t> bytes);
  // Closes ffmpeg's standard input and waits for it to exit; returns its wait
  // status (the same status again when called after it has exited). Once a
  // quit signal came, a stopped ffmpeg is killed after a short grace.
  int Wait();
  // The last line ffmpeg wrote on its standard error or, when it wrote none,
  // what status (from Wait) says: its exit status or the signal that killed it.
  std::string LastMessage(int status) const;
  // Whether ffmpeg wrote anything on its standard error.
  bool Spoke() const;

 private:
  int frames_fd_ = -1;    // our end of ffmpeg's standard input
  int messages_fd_ = -1;  // a memory file holding ffmpeg's standard error
  // Waits until fd has events; false when ffmpeg was found stopped after a
  // quit signal and did not go on within the grace, and so was killed.
  bool Await(int fd, short events);

  pid_t child_ = -1;
  int status_ = 0;
  int64_t give_up_ns_ = -1;  // when a stopped ffmpeg is killed, once it was found stopped
  bool killed_ = false;
};

}  // namespace platform
