// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/terminal/cell_renderer.h"
#include "platform/terminal/kitty_renderer.h"
#include "platform/terminal/resize_signal.h"
#include "platform/terminal/sixel_renderer.h"
#include "platform/terminal/terminal_probe.h"

namespace platform {

namespace {

// Frames go out as synchronized updates where the terminal knows them, so a
// frame never shows half drawn; other terminals ignore the two modes.
constexpr std::string_view BeginUpdate = "\x1b[?2026h";
constexpr std::string_view EndUpdate = "\x1b[?2026l";

// The size assumed when the terminal does not tell its own.
constexpr unsigned short FallbackColumns = 80;
constexpr unsigned short FallbackRows = 25;

// The cell assumed where a pixel picture is forced and the terminal tells no size.
constexpr int32_t AssumedCellWidth = 10;
constexpr int32_t AssumedCellHeight = 20;

// How long the last frame may take to reach the terminal before the credits.
constexpr int FinishTimeoutMs = 1000;

ColourDepth DepthFromEnvironment() {
  const char* const colour_term = std::getenv("COLORTERM");
  const std::string_view value = colour_term == nullptr ? "" : colour_term;
  return value == "truecolor" || value == "24bit" ? ColourDepth::Direct : ColourDepth::Palette256;
}

std::unique_ptr<PictureRenderer> CreateRenderer(TerminalDrawing drawing,
                                                const TerminalAbilities& abilities,
                                                PictureShape shape) {
  switch (drawing) {
    case TerminalDrawing::Kitty:
      return std::make_unique<KittyRenderer>(shape, abilities.kitty_shared);
    case TerminalDrawing::Sixel:
      return std::make_unique<SixelRenderer>(shape, abilities.sixel_display_mode);
    case TerminalDrawing::Blocks:
      break;
  }
  return std::make_unique<CellRenderer>(DepthFromEnvironment(), shape);
}

winsize TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size = {FallbackColumns, FallbackRows, 0, 0};
  }
  return size;
}

// Pixels across cells of cell_pixels each: a told cell size and a later size in
// cells may be any two 16-bit numbers, whose product an int32_t cannot hold.
int32_t PixelsAcross(int32_t cell_pixels, int32_t cells) {
  constexpr int64_t Most = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::min(Most, int64_t{cell_pixels} * cells));
}

std::string_view YesNo(bool value) {
  return value ? "yes" : "no";
}

// Whether the kitty query was answered OK, "shared" when also the one whose
// pixels lie in shared memory.
std::string_view KittyAnswer(const TerminalAbilities& abilities) {
  return abilities.kitty && abilities.kitty_shared ? "shared" : YesNo(abilities.kitty);
}

bool SameTerminal(int fd, const struct stat& terminal) {
  struct stat status {};
  return isatty(fd) != 0 && fstat(fd, &status) == 0 && status.st_rdev == terminal.st_rdev;
}

// The terminal standard output is, as a descriptor of the backend's own. Its
// own open file description where the process may open the terminal, so that
// non-blocking mode never reaches whoever shares standard output; else (the
// terminal is another user's, as under su) the description it was given,
// which has to be open for reading too, and whose modes the guard gives back.
// Never by the terminal's name, which may be hidden or another's.
int OpenTerminal() {
  struct stat terminal {};
  if (isatty(STDOUT_FILENO) == 0 || fstat(STDOUT_FILENO, &terminal) != 0) {
    throw PlatformError("--backend=terminal: standard output is not a terminal");
  }
  const int own = open("/proc/self/fd/1", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (own >= 0 && SameTerminal(own, terminal)) {
    return own;
  }
  if (own >= 0) {
    close(own);
  }
  for (const int given : {STDOUT_FILENO, STDIN_FILENO}) {
    if (SameTerminal(given, terminal) && (fcntl(given, F_GETFL) & O_ACCMODE) == O_RDWR) {
      const int fd = fcntl(given, F_DUPFD_CLOEXEC, 0);
      if (fd >= 0) {
        return fd;
      }
    }
  }
  throw PlatformError("--backend=terminal: the terminal on standard output cannot be read");
}

}  // namespace

bool TerminalAvailable() {
  return isatty(STDOUT_FILENO) != 0;
}

TerminalBackend::TerminalBackend(Clock& clock, TerminalChoice choice, PictureShape shape,
                                 std::FILE* log)
    : clock_(clock), shape_(shape), resizes_(InstallResizeSignal()), log_(log) {
  fd_ = OpenTerminal();
  guard_ = std::make_unique<TerminalGuard>(fd_);
  writer_ = std::make_unique<TerminalWriter>(fd_, clock_);
  Ask(choice);
}

// Before the display starts, so that the wait for the answers delays no tick.
// Raw input from here on, so that no answer is echoed.
void TerminalBackend::Ask(TerminalChoice choice) {
  const bool multiplexer = InsideMultiplexer();
  const winsize size = TerminalSize(fd_);
  TerminalAbilities abilities;
  const bool ask = choice == TerminalChoice::Kitty || choice == TerminalChoice::Sixel ||
                   (choice == TerminalChoice::Auto && !multiplexer);
  if (ask) {
    guard_->Enter();
    const bool ask_pixels = size.ws_xpixel == 0 || size.ws_ypixel == 0;
    // Keys typed meanwhile go on with the writer's input, first.
    std::string input;
    bool asked = false;
    const int64_t asked_ns = clock_.NowNs();
    // The answers come before that to the status question at their end.
    TerminalGuard::OweAnswers(1);
    abilities = ProbeTerminal(fd_, clock_, ask_pixels, input, asked);
    if (asked) {
      writer_->Asked(asked_ns, input);
    } else {
      TerminalGuard::OweAnswers(0);
    }
    if (!ask_pixels) {
      abilities.pixel_width = size.ws_xpixel;
      abilities.pixel_height = size.ws_ypixel;
    }
  }
  drawing_ = ChooseDrawing(choice, abilities, multiplexer);
  if (abilities.pixel_width > 0 && abilities.pixel_height > 0) {
    cell_width_ = abilities.pixel_width / size.ws_col;
    cell_height_ = abilities.pixel_height / size.ws_row;
  }
  if (drawing_ != TerminalDrawing::Blocks && (cell_width_ == 0 || cell_height_ == 0)) {
    // A pixel picture was asked for where the terminal tells no size: the
    // cells of a common font.
    cell_width_ = AssumedCellWidth;
    cell_height_ = AssumedCellHeight;
  }
  renderer_ = CreateRenderer(drawing_, abilities, shape_);
  TerminalGuard::SetLeaveSequence(renderer_->LeaveSequence());
  if (log_ != nullptr) {
    std::fprintf(log_,
                 "0 0.000 terminal %s asked=%s answered=%s kitty=%s sixel=%s registers=%d "
                 "area=%dx%d cells=%dx%d multiplexer=%s\n",
                 std::string(DrawingName(drawing_)).c_str(), YesNo(ask).data(),
                 YesNo(abilities.answered).data(), KittyAnswer(abilities).data(),
                 YesNo(abilities.sixel).data(), abilities.colour_registers,
                 PixelsAcross(cell_width_, size.ws_col), PixelsAcross(cell_height_, size.ws_row),
                 size.ws_col, size.ws_row, YesNo(multiplexer).data());
  }
}

TerminalBackend::~TerminalBackend() {
  guard_.reset();
  close(fd_);
}

void TerminalBackend::FollowSize() {
  resizes_seen_ = resizes_;
  const winsize size = TerminalSize(fd_);
  TextArea area{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
  if (area.pixel_width == 0 || area.pixel_height == 0) {
    area.pixel_width = PixelsAcross(cell_width_, area.columns);
    area.pixel_height = PixelsAcross(cell_height_, area.rows);
  } else if (area.columns > 0 && area.rows > 0) {
    // The whole cells only: the system's size may count the window's inner
    // border too (xterm's), which is no part of the text area a picture may cover.
    area.pixel_width -= area.pixel_width % area.columns;
    area.pixel_height -= area.pixel_height % area.rows;
  }
  renderer_->Fit(area);
}

void TerminalBackend::OpenGraphics() {
  guard_->Enter();
  writer_->Start();
  FollowSize();
  graphics_ = true;
  opened_ns_ = clock_.NowNs();
}

void TerminalBackend::Present(const Frame& frame) {
  if (!graphics_) {
    return;
  }
  last_tick_ = frame.tick;
  if (TerminalGuard::StopRequested()) {
    // The open question is answered before the shell has the terminal, so
    // that the answer does not reach the shell.
    writer_->Finish(FinishTimeoutMs);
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
  renderer_->LimitFrameBytes(writer_->FrameBytesLimit());
  renderer_->Render(frame, frame_bytes_);
  if (frame_bytes_.size() > BeginUpdate.size()) {
    frame_bytes_ += EndUpdate;
    writer_->SendFrame(frame_bytes_);
    ++frames_sent_;
  }
}

bool TerminalBackend::PollInput(KeyBuffer& keys) {
  if (!graphics_) {
    return false;
  }
  key_bytes_.clear();
  writer_->TakeInput(key_bytes_);
  decoded_.clear();
  decoder_.Decode(std::span(reinterpret_cast<const uint8_t*>(key_bytes_.data()), key_bytes_.size()),
                  clock_.NowNs(), decoded_);
  for (const PcKey key : decoded_) {
    keys.Push(key);
  }
  return writer_->Broken();
}

void TerminalBackend::CloseGraphics() {
  if (!graphics_) {
    return;
  }
  graphics_ = false;
  writer_->Finish(FinishTimeoutMs);
  TerminalGuard::Restore();
  if (log_ != nullptr) {
    std::fprintf(log_, "%lld %.3f terminal sent %lld frames\n", static_cast<long long>(last_tick_),
                 static_cast<double>(clock_.NowNs() - opened_ns_) / 1e9,
                 static_cast<long long>(frames_sent_));
  }
}

}  // namespace platform
