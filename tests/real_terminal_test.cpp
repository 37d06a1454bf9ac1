// SPDX-License-Identifier: MIT
// The terminal backend in the terminals people draw pixels in: xterm as a
// VT340 with 256 colour registers (sixel) and kitty (its graphics protocol, on
// Mesa's software OpenGL), each on an X server of the test's own. What the
// terminal window shows is read back and must be, pixel for pixel at the
// scale the backend found, a frame of a headless run from the same start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/frame_match.h"
#include "support/scratch_directory.h"
#include "support/screen_image.h"
#include "support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous, for a loaded machine and a terminal drawn in software.
constexpr auto Patience = seconds(40);
constexpr auto PollPeriod = milliseconds(50);
// A fixed start, so that a headless run shows the same frames; its first
// figure lasts to tick 500.
constexpr std::string_view SameStart = "--start-time=12:00:00.00";
constexpr int64_t FirstFigureTicks = 500;
constexpr int FrameWidth = 320;
constexpr int FourThreeHeight = 240;

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct TerminalCase {
  std::string name;
  std::string program;
  std::string drawing;  // as the log names it
  bool percent_colours;
  // The terminal's command line up to the program it runs, for a text area
  // of about the given size.
  std::function<std::vector<std::string>(const std::filesystem::path& home)> command;
  std::vector<std::string> environment;
  int border = 0;  // the window's inner border around the text area, in pixels
  // How the terminal answers for the sixel display mode after the run, as
  // it had it before; empty where it knows no such mode.
  std::string display_mode_after;
};

void PrintTo(const TerminalCase& terminal, std::ostream* out) {
  *out << terminal.name;
}

std::vector<std::string> Xterm(const std::filesystem::path&) {
  return {"xterm", "-ti",   "vt340",     "-xrm",      "XTerm*numColorRegisters: 256",
          "-b",    "0",     "+sb",       "-bg",       "black",
          "-fg",   "white", "-geometry", "80x30+0+0", "-e"};
}

// With the user's resources asking for the sixel display mode, in which
// xterm draws every image at the top left instead of at the cursor.
std::vector<std::string> XtermInSixelDisplayMode(const std::filesystem::path& home) {
  std::vector<std::string> command = Xterm(home);
  command.insert(command.end() - 1, {"-xrm", "XTerm*sixelScrolling: false"});
  return command;
}

// xterm as it comes, with its inner border of 2 pixels, which the system's
// size of the text area counts, and telling the text area itself when asked
// (CSI 14 t); 107 columns of 6 pixels hold a picture at scale 2 with 2 to spare.
std::vector<std::string> XtermWithABorder(const std::filesystem::path&) {
  return {"xterm",
          "-ti",
          "vt340",
          "-xrm",
          "XTerm*numColorRegisters: 256",
          "-xrm",
          "XTerm*allowWindowOps: true",
          "+sb",
          "-bg",
          "black",
          "-fg",
          "white",
          "-geometry",
          "107x40+0+0",
          "-e"};
}

std::vector<std::string> Kitty(const std::filesystem::path&) {
  return {"kitty",
          "--config",
          "NONE",
          "-o",
          "window_padding_width=0",
          "-o",
          "remember_window_size=no",
          "-o",
          "initial_window_width=800",
          "-o",
          "initial_window_height=600",
          "-o",
          "update_check_interval=0"};
}

// The terminal runs a script that tells the test its window and vgaflow's
// process id, runs vgaflow with its log in a file, and stays open after it.
class RealTerminal : public testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    const TerminalCase& test = GetParam();
    if (!XvfbServer::Installed() || !Installed(test.program)) {
      GTEST_SKIP() << test.program << " or Xvfb is not installed (tools/deps.sh installs them)";
    }
    xvfb_ = std::make_unique<XvfbServer>();
  }

  void TearDown() override {
    if (terminal_pid_ > 0) {
      kill(terminal_pid_, SIGTERM);
      waitpid(terminal_pid_, nullptr, 0);
    }
  }

  // Runs vgaflow in the terminal, drawing the way the terminal is known to
  // draw: what it answers at start is looked at apart, since a terminal on a
  // loaded machine may answer later than vgaflow waits.
  void Start(const std::vector<std::string>& options) {
    std::string command = "exec " + std::string(VGAFLOW_BINARY) +
                          " --backend=terminal --verbose --terminal=" + GetParam().drawing;
    for (const std::string& option : options) {
      command += " " + option;
    }
    // After the run, what the terminal says of its sixel display mode.
    Launch("sh -c 'echo $$ > pid; " + command + "' 2> log\n" + "echo $? > status\n" +
           "stty -echo -icanon min 0 time 50\n" + "printf '\\033[?80$p'\n" +
           "dd bs=64 count=1 of=mode.partial 2>/dev/null\n" + "mv mode.partial mode\n");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(work_ / "pid").empty(); }))
        << "vgaflow did not start: " << ReadFile(work_ / "terminal-output");
    pid_ = std::stoi(ReadFile(work_ / "pid"));
    ASSERT_TRUE(WaitUntil([&] { return Log().find(" figure 1 ") != std::string::npos; })) << Log();
  }

  // Starts the terminal running commands (shell lines) in the test's folder.
  void Launch(const std::string& commands) {
    // The terminal answers a first question before vgaflow starts: a terminal
    // still starting on a loaded machine may take longer than vgaflow waits.
    std::ofstream(work_ / "run.sh")
        << "cd " << work_.string() << "\n"
        << "modes=$(stty -g)\n"
        << "stty -echo -icanon min 0 time 50\n"
        << "printf '\\033[14t\\033[c'\n"
        << ": > told\n"
        << "for once in 1 2 3 4 5; do\n"
        << "  dd bs=256 count=1 >> told 2>/dev/null; grep -q c told && break\n"
        << "done\n"
        << "stty \"$modes\"\n"
        << "echo $WINDOWID > window.partial && mv window.partial window\n"
        << commands << "sleep 120\n";
    std::vector<std::string> arguments = GetParam().command(work_);
    arguments.insert(arguments.end(), {"sh", (work_ / "run.sh").string()});
    std::vector<std::string> environment = GetParam().environment;
    environment.insert(environment.end(),
                       {"DISPLAY=" + xvfb_->Display(), "HOME=" + work_.string(),
                        "XDG_CONFIG_HOME=" + (work_ / "config").string(),
                        "XDG_CACHE_HOME=" + (work_ / "cache").string(), "TMUX=", "STY="});
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    terminal_pid_ = fork();
    if (terminal_pid_ == 0) {
      for (const std::string& variable : environment) {
        putenv(const_cast<char*>(variable.c_str()));
      }
      const std::string output = (work_ / "terminal-output").string();
      freopen(output.c_str(), "w", stdout);
      freopen(output.c_str(), "a", stderr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(work_ / "window").empty(); }))
        << "the terminal did not start: " << ReadFile(work_ / "terminal-output");
    window_ = std::strtoul(ReadFile(work_ / "window").c_str(), nullptr, 10);
    ASSERT_NE(window_, 0UL) << "the terminal told no window";
  }

  bool WaitUntil(const std::function<bool()>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(PollPeriod);
    }
    return true;
  }

  std::string Log() const { return ReadFile(work_ / "log"); }

  // The cell size the log tells, and from it where the picture lies in the
  // window as it is now.
  void ReadPlacement() {
    std::smatch found;
    const std::string log = Log();
    ASSERT_TRUE(std::regex_search(
        log, found,
        std::regex("0 0\\.000 terminal (\\w+) .* area=(\\d+)x(\\d+) cells=(\\d+)x(\\d+)")))
        << log;
    EXPECT_EQ(found[1].str(), GetParam().drawing) << log;
    cell_width_ = std::stoi(found[2].str()) / std::stoi(found[4].str());
    cell_height_ = std::stoi(found[3].str()) / std::stoi(found[5].str());
    const int logged_width = std::stoi(found[2].str());
    Place(GrabWindow(xvfb_->Display(), window_));
    // Where the terminal told its text area (CSI 14 t), the picture lies within it.
    const std::string told = ReadFile(work_ / "told");
    if (std::regex_search(told, found, std::regex("\x1b\\[4;(\\d+);(\\d+)t"))) {
      const int width = std::stoi(found[2].str());
      EXPECT_EQ(logged_width, width) << "the text area the log tells";
      EXPECT_GE(picture_.x, text_left_);
      EXPECT_LE(picture_.x + picture_.width, text_left_ + width)
          << "the picture is wider than the text area told";
    } else {
      EXPECT_EQ(GetParam().border, 0) << "this terminal tells its text area: " << told;
    }
  }

  // The text area is the whole cells that fit the window within its inner
  // border: xterm's lies at the border's top left, kitty centres its own.
  // Sixel keeps the last text row and a band of six rows above it free, since
  // an image that reaches into it scrolls the screen.
  void Place(const Picture& shot) {
    const int border = GetParam().border;
    const int width = (shot.width - 2 * border) / cell_width_ * cell_width_;
    const int height = (shot.height - 2 * border) / cell_height_ * cell_height_;
    const bool centred = GetParam().program != "xterm";
    const int left = centred ? (shot.width - width) / 2 : border;
    const int top = centred ? (shot.height - height) / 2 : border;
    text_left_ = left;
    const int free = GetParam().drawing == "sixel" ? cell_height_ + 5 : 0;
    scale_ = std::max(1, std::min(width / FrameWidth, (height - free) / FourThreeHeight));
    picture_ = {left + (width - FrameWidth * scale_) / 2,
                top + (height - free - FourThreeHeight * scale_) / 2, FrameWidth * scale_,
                FourThreeHeight * scale_};
  }

  // Waits until a picture of the window shows a frame of run during the
  // first figure, pixel for pixel at the scale placed, with black around it.
  // A dark frame early in a figure collapses like others, so a picture that
  // matches one collapsed (a frame of the old size, say, while a resize is
  // taken in) is looked at further until one is the frame enlarged.
  void ExpectRecordedFrame(const RecordedRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    const auto first_figure = [&] { return Log().find(" figure 2 ") == std::string::npos; };
    std::string nearest;
    while (std::chrono::steady_clock::now() < deadline && first_figure()) {
      Picture shot;
      const ShownTick shown =
          WaitForRecordedFrame([&] { return shot = Screenshot(); }, picture_, run, 1,
                               FirstFigureTicks, ExactColours, first_figure, Patience);
      ASSERT_TRUE(shown.tick) << shown.nearest << "\n" << Log();
      if (PictureOf(shot, picture_) ==
          Enlarged(WithFifthRowsTwice(run.Frame(*shown.tick)), scale_)) {
        ExpectBlackBars(shot, picture_.x, picture_.y, picture_.width, picture_.height);
        return;
      }
      nearest = "tick " + std::to_string(*shown.tick) + " matched collapsed only";
    }
    ADD_FAILURE() << "no picture was a frame at scale " << scale_ << " at " << picture_.x << ","
                  << picture_.y << "; " << nearest;
  }

  // What the window shows once the terminal has drawn all it was sent: the
  // program stopped, and the window read until two readings agree.
  Picture Screenshot() const {
    kill(pid_, SIGSTOP);
    Picture shot = GrabWindow(xvfb_->Display(), window_);
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(PollPeriod);
      Picture again = GrabWindow(xvfb_->Display(), window_);
      const bool settled = again == shot;
      shot = std::move(again);
      if (settled) {
        break;
      }
    }
    kill(pid_, SIGCONT);
    return GetParam().percent_colours ? NearestDacLevels(shot) : shot;
  }

  const ScratchDirectory scratch_;
  const std::filesystem::path work_ = scratch_.Path();
  std::unique_ptr<XvfbServer> xvfb_;
  pid_t terminal_pid_ = -1;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  int cell_width_ = 1;
  int cell_height_ = 1;
  int scale_ = 1;
  int text_left_ = 0;
  Area picture_;
};

TEST_P(RealTerminal, ShowsTheRecordedFramesPixelForPixel) {
  const RecordedRun run({std::string(SameStart)}, FirstFigureTicks);
  ASSERT_NO_FATAL_FAILURE(Start({std::string(SameStart)}));
  ASSERT_NO_FATAL_FAILURE(ReadPlacement());
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedFrame(run));
}

// A resized terminal gets the picture at the scale that fits it now, centred
// anew; here it reaches into the last text row but one.
TEST_P(RealTerminal, FollowsAResize) {
  const RecordedRun run({std::string(SameStart)}, FirstFigureTicks);
  ASSERT_NO_FATAL_FAILURE(Start({std::string(SameStart)}));
  ASSERT_NO_FATAL_FAILURE(ReadPlacement());
  const int old_scale = scale_;
  const std::string size = GetParam().program == "xterm" ? "660 507" : "500 320";
  ASSERT_EQ(std::system(("DISPLAY=" + xvfb_->Display() + " xdotool windowsize " +
                         std::to_string(window_) + " " + size)
                            .c_str()),
            0);
  ASSERT_TRUE(WaitUntil([&] {
    const Picture shot = GrabWindow(xvfb_->Display(), window_);
    return std::to_string(shot.width) + " " + std::to_string(shot.height) == size;
  })) << "the window kept its size";
  Place(GrabWindow(xvfb_->Display(), window_));
  EXPECT_NE(scale_, old_scale);
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedFrame(run));
}

// A key ends the display as in half blocks; after the credits no picture is
// left on the terminal's screen, and the run ends well.
TEST_P(RealTerminal, AKeyEndsItAndThePictureIsGone) {
  ASSERT_NO_FATAL_FAILURE(Start({std::string(SameStart)}));
  ASSERT_NO_FATAL_FAILURE(ReadPlacement());
  ASSERT_TRUE(WaitUntil([&] {
    const Picture shot = Screenshot();
    return LitPixels(shot, picture_.x, picture_.y, picture_.width, picture_.height) > 1000;
  })) << "no picture";
  const std::string x = "DISPLAY=" + xvfb_->Display() + " ";
  const std::string window = std::to_string(window_);
  ASSERT_TRUE(WaitUntil([&] {
    std::system((x + "xdotool mousemove --window " + window + " 10 10 key x 2>/dev/null").c_str());
    return !ReadFile(work_ / "status").empty();
  })) << "no key reached vgaflow; its log:\n"
      << Log();
  EXPECT_EQ(ReadFile(work_ / "status"), "0\n") << Log();
  // The credits take the top eight rows, the shell's prompt none: below the
  // middle of the picture the screen turns black.
  const int middle = picture_.y + picture_.height / 2;
  int lit = 0;
  EXPECT_TRUE(WaitUntil([&] {
    const Picture shot = GrabWindow(xvfb_->Display(), window_);
    lit = LitPixels(shot, 0, middle, shot.width, shot.height - middle);
    return lit == 0;
  })) << lit
      << " pixels of the picture are still on the screen after the credits";
  const std::string mode_after = GetParam().display_mode_after;
  if (!mode_after.empty()) {
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "mode"); }));
    EXPECT_EQ(ReadFile(work_ / "mode"), "\x1b[" + mode_after)
        << "the sixel display mode was not given back as it was";
  }
}

// Asked at start, the terminal tells what it draws. A loaded machine may keep
// a terminal from answering within vgaflow's wait, which then draws half
// blocks, so up to five runs are made; one must find the terminal's way.
TEST_P(RealTerminal, AnswersWhatItDraws) {
  const std::string drawing = GetParam().drawing;
  std::string runs;
  for (int run = 1; run <= 5; ++run) {
    const std::string log = "asked" + std::to_string(run);
    runs += std::string(VGAFLOW_BINARY) +
            " --backend=terminal --verbose --frames=1 --exit-screen=none 2> " + log + "\n" +
            "grep -q ' terminal " + drawing + " ' " + log + " && echo " + std::to_string(run) +
            " > found && break\n";
  }
  ASSERT_NO_FATAL_FAILURE(Launch("for once in 1; do\n" + runs + "done\necho > finished\n"));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "finished"); }));
  std::string logs;
  for (int run = 1; run <= 5; ++run) {
    logs += ReadFile(work_ / ("asked" + std::to_string(run)));
  }
  EXPECT_TRUE(std::filesystem::exists(work_ / "found")) << "no run found " << drawing << ":\n"
                                                        << logs;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RealTerminal,
    testing::Values(
        TerminalCase{"XtermAsVt340", "xterm", "sixel", true, Xterm, {}, 0, "?80;2$y"},
        TerminalCase{"XtermInSixelDisplayMode",
                     "xterm",
                     "sixel",
                     true,
                     XtermInSixelDisplayMode,
                     {},
                     0,
                     "?80;1$y"},
        TerminalCase{
            "XtermWithItsBorder", "xterm", "sixel", true, XtermWithABorder, {}, 2, "?80;2$y"},
        TerminalCase{"Kitty", "kitty", "kitty", false, Kitty, {"LIBGL_ALWAYS_SOFTWARE=1"}, 0, ""}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

}  // namespace
