#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/terminal/resize_signal.h"

namespace platform {

namespace {

// Frames go out as synchronized updates where the terminal knows them, so a
// frame never shows half drawn; other terminals ignore the two modes.
constexpr std::string_view BeginUpdate = "\x1b[?2026h";
constexpr std::string_view EndUpdate = "\x1b[?2026l";

// The size assumed when the terminal does not tell its own.
constexpr unsigned short FallbackColumns = 80;
constexpr unsigned short FallbackRows = 25;

// How long the last frame may take to reach the terminal before the credits.
constexpr int FinishTimeoutMs = 1000;

ColourDepth DepthFromEnvironment() {
  const char* const colour_term = std::getenv("COLORTERM");
  const std::string_view value = colour_term == nullptr ? "" : colour_term;
  return value == "truecolor" || value == "24bit" ? ColourDepth::Direct : ColourDepth::Palette256;
}

std::string OutputTerminalPath() {
  const char* const path = isatty(STDOUT_FILENO) ? ttyname(STDOUT_FILENO) : nullptr;
  if (path == nullptr) {
    throw PlatformError("--backend=terminal: standard output is not a terminal");
  }
  return path;
}

}  // namespace

bool TerminalAvailable() {
  return isatty(STDOUT_FILENO) != 0;
}

TerminalBackend::TerminalBackend(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)), renderer_(DepthFromEnvironment()), resizes_(InstallResizeSignal()) {
  const std::string path = OutputTerminalPath();
  guard_ = std::make_unique<TerminalGuard>(path);
  // A descriptor of its own, so that non-blocking mode does not reach the
  // shell through a shared standard output.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    throw PlatformError(path + ": cannot open the terminal");
  }
  writer_ = std::make_unique<TerminalWriter>(fd_, *clock_);
}

TerminalBackend::~TerminalBackend() {
  guard_.reset();
  close(fd_);
}

void TerminalBackend::FollowSize() {
  resizes_seen_ = resizes_;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = FallbackColumns;
    size.ws_row = FallbackRows;
  }
  renderer_.Resize(size.ws_col, size.ws_row);
}

void TerminalBackend::OpenGraphics() {
  guard_->Enter();
  FollowSize();
  graphics_ = true;
}

void TerminalBackend::Present(const Frame& frame) {
  if (!graphics_) {
    return;
  }
  if (TerminalGuard::StopRequested()) {
    guard_->StopAndContinue();
    // The screen is drawn anew, whatever happened to it meanwhile.
    FollowSize();
  } else if (resizes_ != resizes_seen_) {
    FollowSize();
  }
  if (!writer_->ReadyForFrame()) {
    return;
  }
  frame_bytes_ = BeginUpdate;
  renderer_.Render(frame, frame_bytes_);
  if (frame_bytes_.size() > BeginUpdate.size()) {
    frame_bytes_ += EndUpdate;
    writer_->Send(frame_bytes_);
  }
}

bool TerminalBackend::PollInput(KeyBuffer& keys) {
  if (!graphics_) {
    return false;
  }
  std::array<uint8_t, 256> bytes{};
  bool hung_up = writer_->Broken();
  decoded_.clear();
  for (;;) {
    const ssize_t count = read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      decoder_.Decode(std::span(bytes.data(), static_cast<size_t>(count)), clock_->NowNs(),
                      decoded_);
      continue;
    }
    // In raw mode with VMIN 1, end of file means the terminal hung up.
    hung_up = hung_up || count == 0 || (errno != EAGAIN && errno != EINTR);
    break;
  }
  if (decoder_.Waiting()) {
    decoder_.Decode({}, clock_->NowNs(), decoded_);
  }
  for (const PcKey key : decoded_) {
    keys.Push(key);
  }
  return hung_up;
}

void TerminalBackend::CloseGraphics() {
  if (!graphics_) {
    return;
  }
  graphics_ = false;
  writer_->Finish(FinishTimeoutMs);
  TerminalGuard::Restore();
}

}  // namespace platform
