/*
 * Turns frames into a compressed video by feeding raw RGB pictures to a child ffmpeg over a socket
 * pair. The constructor picks the encoder options by extension and spawns the process, AddFrame
 * pushes pictures through Send, and Finish ends the stream and commits the staged file. Wait reaps
 * the child and sets child_ and frames_fd_ back to -1, by which the destructor tells an ended
 * process from one still to be stopped. Finish comes once, after the last AddFrame.
 */
#include "platform/record/ffmpeg_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform_error.h"

extern char** environ;

namespace platform {

namespace {

constexpr int FramesSocketBytes = 1 << 20;
constexpr size_t LongestMessage = 4096;

struct Encoding {
  std::string_view extension;
  std::string_view format;
  std::vector<std::string_view> options;
};

// mp4 and webm use 4:2:0 so that every player takes them; mkv keeps every
// colour exactly, losslessly.
const std::array<Encoding, 3> Encodings = {{
    {".mp4",
     "mp4",
     {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags",
      "+faststart"}},
    {".webm",
     "webm",
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "30",
      "-b:v", "0", "-pix_fmt", "yuv420p"}},
    {".mkv", "matroska", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
}};

// A stream socket may take only part of a picture: if 600 of 1000 bytes go, the loop sends the
// other 400. False means the socket failed, with errno set.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

FfmpegRecorder::FfmpegRecorder(std::string path, std::string_view extension,
                               const Settings& settings)
    : path_(std::move(path)),
      picture_(std::max(settings.scale, 1), settings.aspect == Aspect::FourThree) {
  // The match is exact, so ".MP4" finds nothing.
  const auto encoding = std::find_if(Encodings.begin(), Encodings.end(),
                                     [&](const Encoding& e) { return e.extension == extension; });
  if (encoding == Encodings.end()) {
    throw PlatformError("--record=" + path_.Target() + ": no video encoding for this name");
  }
  const std::string size =
      std::to_string(picture_.Width()) + "x" + std::to_string(picture_.Height());
  // Passed as a fraction, so a rate such as 60000/1001 is not rounded.
  const std::string rate = std::to_string(settings.refresh.numerator) + "/" +
                           std::to_string(settings.refresh.denominator);
  // -nostdin keeps ffmpeg from taking frame bytes as key commands, and -y lets it write over the
  // staged file, which already exists.
  std::vector<std::string> arguments = {
      "ffmpeg",   "-hide_banner", "-nostdin", "-loglevel", "error",      "-y", "-f", "rawvideo",
      "-pix_fmt", "rgb24",        "-s",       size,        "-framerate", rate, "-i", "pipe:0"};
  arguments.insert(arguments.end(), encoding->options.begin(), encoding->options.end());
  // The format is named because ffmpeg cannot infer one from a staged name ending in .part.
  arguments.insert(arguments.end(), {"-f", std::string(encoding->format), path_.Temporary()});
  // These pointers lead into the strings of arguments, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int sockets[2] = {-1, -1};
  // Close-on-exec keeps our end out of ffmpeg, which would otherwise hold its own input open and
  // never see it end. The dup2 onto standard input clears the flag for that copy.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    throw PlatformError(std::string("--record: cannot start ffmpeg: ") + std::strerror(errno));
  }
  frames_fd_ = sockets[0];
  setsockopt(frames_fd_, SOL_SOCKET, SO_SNDBUF, &FramesSocketBytes, sizeof FramesSocketBytes);
  // A file, unlike a pipe, cannot fill up and block ffmpeg while nobody reads it.
  messages_fd_ = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  if (messages_fd_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, messages_fd_, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Ignored signals stay ignored across exec, so without this ffmpeg could inherit a disregard for
  // the destructor's SIGTERM.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawnp(&child_, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While we held this end too, a dead ffmpeg would not make send fail, and a full buffer would
  // block us for good.
  close(sockets[1]);
  if (spawned != 0) {
    child_ = -1;
    close(frames_fd_);
    frames_fd_ = -1;
    if (spawned == ENOENT) {
      throw PlatformError("--record=" + path_.Target() +
                          ": needs ffmpeg, which is not on PATH; install it, or record to .y4m");
    }
    throw PlatformError(std::string("--record: cannot start ffmpeg: ") + std::strerror(spawned));
  }
}

FfmpegRecorder::~FfmpegRecorder() {
  // The check also keeps -1 from kill, which would signal every process we may signal.
  if (child_ > 0) {
    // The recording failed: ffmpeg need not finish a file that will be removed.
    kill(child_, SIGTERM);
    Wait();
  }
  if (messages_fd_ >= 0) {
    close(messages_fd_);
  }
}

void FfmpegRecorder::AddFrame(const Frame& frame) {
  // After tick 5, a frame for tick 8 first repeats the last picture for 6 and 7. The first frame
  // has nothing to repeat, whatever its tick.
  for (int64_t skipped = last_tick_ + 1; last_tick_ >= 0 && skipped < frame.tick; ++skipped) {
    Send(picture_.Last());
  }
  last_tick_ = frame.tick;
  Send(picture_.Rgb(frame));
}

void FfmpegRecorder::Send(std::span<const uint8_t> picture) {
  if (!WriteAll(frames_fd_, picture)) {
    ThrowStopped(Wait());
  }
}

void FfmpegRecorder::Finish() {
  const int status = Wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ThrowStopped(status);
  }
  path_.Commit();
}

// The socket must close before the wait: ffmpeg ends only when its input does, so the other order
// would hang.
int FfmpegRecorder::Wait() {
  if (frames_fd_ >= 0) {
    close(frames_fd_);
    frames_fd_ = -1;
  }
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return status;
}

void FfmpegRecorder::ThrowStopped(int status) {
  std::string message;
  if (messages_fd_ >= 0) {
    const off_t end = lseek(messages_fd_, 0, SEEK_END);
    // Only the tail is read: of 5000 bytes, those from 904 on.
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(LongestMessage));
    message.resize(static_cast<size_t>(end - from));
    const ssize_t got = pread(messages_fd_, message.data(), message.size(), from);
    message.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    // Without a newline, find_last_of gives npos, and npos + 1 wraps to 0, so the whole message
    // stays.
    message.erase(0, message.find_last_of('\n') + 1);
  }
  if (message.empty()) {
    message = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  throw PlatformError("--record=" + path_.Target() + ": ffmpeg stopped: " + message);
}

}  // namespace platform
