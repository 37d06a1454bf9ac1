// SPDX-License-Identifier: MIT
// The ffmpeg child that a video recording writes its frames into.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <thread>
#else
#include <sys/types.h>
#endif

#include "platform/record/files/staged_path.h"

namespace platform {

// How ffmpeg is to open the staged file it writes. file: is the one protocol
// that a seeking muxer (mp4's faststart) can open again, and it keeps a name
// from being read as another protocol or an option: on Linux the descriptor
// ffmpeg inherits (file:/dev/fd/N), on Windows the staged file's full path.
std::string FfmpegOutputName(const StagedPath& output);

// ffmpeg is started without a shell, out of reach of the console's Ctrl+C so
// that the recording still ends cleanly: on Linux in its own process group,
// found on PATH by posix_spawnp, its standard input a socket written with
// MSG_NOSIGNAL, so that an ffmpeg that dies is an error to report and not a
// SIGPIPE; on Windows ffmpeg.exe found on PATH by us, with no console, its
// standard input a pipe. What it says on its standard error is kept, as its
// last line explains a failure; its standard output goes nowhere.
class FfmpegProcess {
 public:
  // arguments follow the program's name and name output by FfmpegOutputName.
  // Throws OutputError when ffmpeg cannot be started.
  FfmpegProcess(std::vector<std::string> arguments, const StagedPath& output);
  // An ffmpeg still running is stopped: the file it writes will be removed.
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  // Writes bytes to ffmpeg's standard input; false once ffmpeg has gone, or
  // was killed for being stopped once the run was to end.
  bool Send(std::span<const uint8_t> bytes);
  // Closes ffmpeg's standard input and waits for it to exit; whether it
  // exited with success (the same again when called after it has exited).
  // Once a quit signal came, a stopped ffmpeg is killed after a short grace.
  bool Wait();
  // The last line ffmpeg wrote on its standard error or, when it wrote none,
  // how it ended: its exit status or the signal that killed it.
  std::string LastMessage() const;
  // Whether ffmpeg wrote anything on its standard error.
  bool Spoke() const;

 private:
#ifdef _WIN32
  // Ends a running ffmpeg and waits for its end, so that its file can go.
  void End();

  void* process_ = nullptr;   // ffmpeg's process, until it has been waited for
  void* frames_ = nullptr;    // our end of its standard input
  void* messages_ = nullptr;  // our end of its standard error, which reader_ reads
  std::thread reader_;
  std::string messages_tail_;  // the end of what it said, once reader_ is joined
  bool spoke_ = false;
  unsigned long exit_code_ = 0;
#else
  int frames_fd_ = -1;    // our end of ffmpeg's standard input
  int messages_fd_ = -1;  // a memory file holding ffmpeg's standard error
  // Waits until fd has events; false when ffmpeg was found stopped after a
  // quit signal and did not go on within the grace, and so was killed.
  bool Await(int fd, short events);

  pid_t child_ = -1;
  int status_ = 0;
  int64_t give_up_ns_ = -1;  // when a stopped ffmpeg is killed, once it was found stopped
  bool killed_ = false;
#endif
};

}  // namespace platform
