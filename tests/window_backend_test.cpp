// SPDX-License-Identifier: MIT
// The window as a user meets it: a real X server (Xvfb), keys and a close
// request sent to the window, the credit screen read back from the terminal
// the program was started on or from the window itself, and full screen
// under a real window manager (openbox).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "support/child_process.h"
#include "support/frame_match.h"
#include "support/png_decode.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/screen_image.h"
#include "support/terminal_child.h"
#include "support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto StartTimeout = seconds(15);
constexpr auto ExitTimeout = seconds(10);
// Five times the VGA rate, so that a cycle passes within seconds.
constexpr std::string_view FastRefresh = "--refresh=350";
const std::string Rule(71, '*');

class WindowBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) {
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    }
    const auto [width, height] = ScreenSize();
    xvfb_ = std::make_unique<XvfbServer>(DepthBits(), false, width, height, SharedMemory());
  }

  void TearDown() override {
    if (manager_pid_ > 0) {
      kill(manager_pid_, SIGTERM);
      waitpid(manager_pid_, nullptr, 0);
    }
  }

  virtual int DepthBits() const { return 24; }
  virtual bool SharedMemory() const { return true; }
  virtual std::pair<int, int> ScreenSize() const { return {1280, 1024}; }

  // Starts openbox on the test's display, to end with the test, and waits
  // until it manages windows; skips the test when openbox is not installed.
  void StartWindowManager() {
    if (std::system("command -v openbox >/dev/null") != 0) {
      GTEST_SKIP() << "openbox is not installed (tools/deps.sh installs it)";
    }
    // The screenshot tool that Debian's openbox runs at Print Screen, of the
    // test's own: where none is installed openbox shows a dialog that takes
    // the keyboard from the window, whenever it comes up.
    const std::filesystem::path tools = manager_scratch_ / "bin";
    std::filesystem::create_directory(tools);
    const std::string screenshot_tool = tools / "scrot";
    std::ofstream(screenshot_tool) << "#!/bin/sh\nexec touch " << Quoted(PrintTaken()) << "\n";
    chmod(screenshot_tool.c_str(), 0755);
    const char* const inherited = std::getenv("PATH");
    const std::string path =
        "PATH=" + tools.string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
    // Openbox runs its start-up command once it manages windows.
    const std::string display = "DISPLAY=" + xvfb_->Display();
    const std::string started = manager_scratch_ / "openbox-started";
    const std::string startup = "touch " + started;
    manager_pid_ = fork();
    if (manager_pid_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      putenv(const_cast<char*>(display.c_str()));
      putenv(const_cast<char*>(path.c_str()));
      execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(WaitForFile(started)) << "openbox did not start";
  }

  // Made by the screenshot tool that openbox runs at Print Screen.
  std::filesystem::path PrintTaken() const { return manager_scratch_ / "print-taken"; }

  static bool WaitForFile(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (!std::filesystem::exists(file)) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }

  // Starts vgaflow in a window on a terminal of its own and waits until its
  // window is mapped and has the keyboard.
  void Start(const std::vector<std::string>& options, const std::string& folder = "") {
    Launch(options, folder);
    const std::string found = Capture(X("timeout 15 xdotool search --sync --name '^vgaflow$'"));
    window_ = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(window_, 0UL) << "no window appeared; stderr: " << child_->Errors();
    Capture(X("timeout 15 xdotool windowfocus --sync " + std::to_string(window_)));
  }

  // Starts vgaflow on the test's display, on a terminal of its own, in folder
  // when one is given.
  void Launch(std::vector<std::string> options, const std::string& folder = "") {
    options.insert(options.begin(), VGAFLOW_BINARY);
    if (!folder.empty()) {
      options.insert(options.begin(), {"/usr/bin/env", "-C", folder});
    }
    options.push_back("--verbose");
    child_ = std::make_unique<TerminalChild>(
        options, std::vector<std::string>{"DISPLAY=" + xvfb_->Display()});
  }

  std::string X(const std::string& command) const {
    return "DISPLAY=" + xvfb_->Display() + " " + command + " 2>/dev/null";
  }

  void SendKey(const std::string& key) const {
    ASSERT_EQ(std::system(X("xdotool key " + key).c_str()), 0) << "xdotool key " << key;
  }

  // The window's size, as X reports it.
  std::pair<int, int> WindowSize() const {
    const std::string info = Capture(X("xwininfo -id " + std::to_string(window_)));
    int width = 0;
    int height = 0;
    if (const auto at = info.find("Width:"); at != std::string::npos) {
      width = std::atoi(info.c_str() + at + 6);
    }
    if (const auto at = info.find("Height:"); at != std::string::npos) {
      height = std::atoi(info.c_str() + at + 7);
    }
    return {width, height};
  }

  // What the window shows, with the program stopped: for where a window
  // manager takes Print Screen. A frame put in several areas may be caught
  // between two of them; HeldScreenshot never is.
  Picture Screenshot() const {
    kill(child_->Pid(), SIGSTOP);
    Picture image = GrabWindow(xvfb_->Display(), window_);
    kill(child_->Pid(), SIGCONT);
    return image;
  }

  // What the window shows while Pause holds the machine between two frames:
  // a whole frame, also where one reaches the window in several requests, as
  // through XPutImage, which sends at most 256 KiB in one. The Print Screen
  // pressed with Pause tells that the hold has begun; the next key ends it.
  // The program runs in a folder of its own, where Print Screen writes.
  Picture HeldScreenshot() {
    char written[32];
    std::snprintf(written, sizeof(written), "vgaflow-%04d.png", ++held_);
    SendKey("Pause Print");
    if (!child_->WaitForError(written, StartTimeout)) {
      ADD_FAILURE() << "Pause and Print Screen were not taken: " << child_->Errors();
      return {};
    }
    Picture image = GrabWindow(xvfb_->Display(), window_);
    SendKey("x");
    return image;
  }

  // Waits until the window shows a figure under way in picture and nothing
  // lit beside it.
  bool WaitForPicture(const Area& picture) {
    return WaitUntilShown([&] { return GrabWindow(xvfb_->Display(), window_); }, picture,
                          [&] { return child_->Running(); }, StartTimeout);
  }

  // Runs vgaflow with options at scale, recording every frame, and checks
  // that what area of the window showed was one of them, within precision.
  void ExpectRecordsWhatItShows(std::vector<std::string> options, int scale, const Area& area,
                                Precision precision) {
    const ScratchDirectory folder;
    const std::string pattern = folder / "f%05d.png";
    options.insert(options.end(), {"--scale=" + std::to_string(scale), std::string(FastRefresh),
                                   "--record=" + pattern});
    const ScratchDirectory snapshots;
    ASSERT_NO_FATAL_FAILURE(Start(options, snapshots.Path()));
    // Each of a few pictures is a frame the run recorded.
    const std::vector<Picture> shown = TakePictures(
        [&] { return HeldScreenshot(); }, area, 3, [&] { return child_->Running(); }, StartTimeout);
    kill(child_->Pid(), SIGTERM);
    EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
    // Every tick is recorded, however late the window was for it.
    const auto recorded = static_cast<int64_t>(folder.Files().size());
    ASSERT_GT(recorded, 0) << "nothing was recorded";
    const RecordedRun run = RecordedRun::FromFiles(pattern, recorded);
    const Picture last = run.Frame(recorded);
    EXPECT_EQ(last.width, 320 * scale);
    EXPECT_EQ(last.height, 200 * scale);
    const ShownTick match = MatchEach(run, shown, 1, recorded, precision);
    EXPECT_TRUE(match.tick) << "no picture the window showed was recorded; " << match.nearest;
  }

  void ExpectCreditScreen() const {
    EXPECT_NE(child_->Terminal().find("Ondrel V Kasmuth"), std::string::npos)
        << "no credit screen on the terminal: " << child_->Terminal();
    EXPECT_NE(child_->Terminal().find(Rule), std::string::npos) << child_->Terminal();
  }

  std::unique_ptr<XvfbServer> xvfb_;
  pid_t manager_pid_ = -1;
  ScratchDirectory manager_scratch_;
  std::unique_ptr<TerminalChild> child_;
  unsigned long window_ = 0;
  int held_ = 0;  // the pictures HeldScreenshot took
};

struct Proportions {
  const char* name;
  std::vector<std::string> options;
  int width;
  int height;
  int depth_bits = 24;        // 16 makes the window draw through a 32-bit picture of its own
  bool shared_memory = true;  // without it on the server, pictures go through XPutImage
};

void PrintTo(const Proportions& value, std::ostream* out) {
  *out << value.name;
}

class WindowPictureTest : public WindowBackendTest,
                          public ::testing::WithParamInterface<Proportions> {
 protected:
  int DepthBits() const override { return GetParam().depth_bits; }
  bool SharedMemory() const override { return GetParam().shared_memory; }
};

// The picture fills the window at the given scale, and a screenshot sampled at
// the centre of each emulated pixel shows a figure mirrored across both axes.
TEST_P(WindowPictureTest, OpensAtItsScaleAndShowsAMirroredFigure) {
  std::vector<std::string> options = GetParam().options;
  options.insert(options.end(), {"--scale=2", std::string(FastRefresh)});
  const ScratchDirectory snapshots;
  ASSERT_NO_FATAL_FAILURE(Start(options, snapshots.Path()));
  EXPECT_EQ(WindowSize(), std::make_pair(GetParam().width, GetParam().height));

  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  ASSERT_TRUE(WaitForPicture({0, 0, GetParam().width, GetParam().height})) << child_->Errors();
  const Picture shot = HeldScreenshot();
  ASSERT_EQ(shot.width, GetParam().width);
  ASSERT_EQ(shot.height, GetParam().height);
  ExpectMirroredFigure(shot, 0, 0, shot.width, shot.height);
}

// Recording is the same with the window: every frame is recorded, and what
// the window shows is one of them, colour for colour; a 16-bit display
// within the five or six bits it keeps a channel.
TEST_P(WindowPictureTest, RecordsWhatItShowsColourForColour) {
  ExpectRecordsWhatItShows(GetParam().options, 2, {0, 0, GetParam().width, GetParam().height},
                           GetParam().depth_bits == 16 ? SixteenBitColours : ExactColours);
}

// A resized window keeps the picture's proportions, centred between black bars.
TEST_F(WindowBackendTest, ResizedWindowLetterboxesThePicture) {
  const ScratchDirectory snapshots;
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=2", std::string(FastRefresh)}, snapshots.Path()));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  Capture(X("xdotool windowsize --sync " + std::to_string(window_) + " 800 400"));
  // 4:3 at the full height is 533 wide, which leaves bars of 133 and 134.
  constexpr int PictureLeft = 133;
  constexpr int PictureWidth = 533;
  ASSERT_TRUE(WaitForPicture({PictureLeft, 0, PictureWidth, 400}))
      << "the picture did not follow the window; stderr: " << child_->Errors();
  const Picture shot = HeldScreenshot();
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 400);
  ExpectBlackBars(shot, PictureLeft, 0, PictureWidth, shot.height);
  ExpectMirroredFigure(shot, PictureLeft, 0, PictureWidth, shot.height);
}

INSTANTIATE_TEST_SUITE_P(Aspects, WindowPictureTest,
                         ::testing::Values(Proportions{"FourThree", {}, 640, 480},
                                           Proportions{"Square", {"--aspect=1:1"}, 640, 400},
                                           Proportions{"SixteenBitDisplay", {}, 640, 480, 16},
                                           Proportions{
                                               "WithoutSharedMemory", {}, 640, 480, 24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key while a figure is drawn ends the program through the credit screen,
// which goes to the terminal it was started from once the window is gone.
TEST_F(WindowBackendTest, KeyDuringAFigureEndsAtOnceWithTheCreditScreen) {
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1"}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  ASSERT_TRUE(WaitForPicture({0, 0, 320, 240})) << child_->Errors();
  // Measured from before xdotool starts, so the figure includes its start-up.
  const auto sent = std::chrono::steady_clock::now();
  SendKey("x");
  const auto code = child_->WaitForExit(ExitTimeout);
  const auto latency_ms =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent).count();
  RecordProperty("key_to_exit_ms", static_cast<int>(latency_ms));
  std::printf("key to exit: %lld ms\n", static_cast<long long>(latency_ms));
  EXPECT_EQ(code, 0);
  // Generous for a loaded machine; about 25 ms here, most of it xdotool's start.
  EXPECT_LT(latency_ms, 2000);
  ExpectCreditScreen();
  EXPECT_EQ(child_->Errors().find("fade"), std::string::npos) << child_->Errors();
}

struct KeyCase {
  const char* name;
  const char* wait_for;  // the log line after which the key is sent
  const char* key;       // as xdotool names it
  bool next_cycle;       // whether a second cycle begins
  bool ends;             // whether the key ends the program
  const char* fetched;   // the bytes the program reads, as its log names them
};

// The program's "key 0xNN" log lines, joined by spaces.
std::string FetchedKeys(const std::string& log) {
  std::string keys;
  for (size_t at = log.find(" key 0x"); at != std::string::npos; at = log.find(" key 0x", at + 1)) {
    if (!keys.empty()) {
      keys += ' ';
    }
    keys += log.substr(at + 1, 8);
  }
  return keys;
}

void PrintTo(const KeyCase& value, std::ostream* out) {
  *out << value.name;
}

class WindowKeyTest : public WindowBackendTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeyTest, KeyActsAsTheBiosKeyWould) {
  const KeyCase& key = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1", std::string(FastRefresh)}));
  ASSERT_TRUE(child_->WaitForError(key.wait_for, StartTimeout)) << child_->Errors();
  SendKey(key.key);
  if (key.next_cycle) {
    EXPECT_TRUE(child_->WaitForError("cycle 2", seconds(10))) << child_->Errors();
  }
  if (!key.ends) {
    EXPECT_FALSE(child_->WaitForExit(milliseconds(1500)).has_value())
        << "the key ended the program";
    kill(child_->Pid(), SIGTERM);
  }
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  ExpectCreditScreen();
  const std::string& log = child_->Errors();
  if (!key.next_cycle) {
    EXPECT_EQ(log.find("cycle 2"), std::string::npos) << log;
  }
  // A two-byte key read between cycles leaves its scan code for the next
  // figure, which ends the program before that cycle's fade.
  if (key.next_cycle && key.ends) {
    EXPECT_EQ(log.find("fade", log.find("cycle 2")), std::string::npos) << log;
  }
  EXPECT_EQ(FetchedKeys(log), key.fetched) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    ::testing::Values(
        KeyCase{"FunctionKeyDuringAFigure", "figure 1", "F1", false, true, "key 0x00 key 0x3b"},
        KeyCase{"EscapeDuringTheFade", "fade", "Escape", false, true, "key 0x1b"},
        KeyCase{"LetterDuringTheFade", "fade", "x", true, false, "key 0x78"},
        KeyCase{"FunctionKeyDuringTheFade", "fade", "F1", true, true, "key 0x00 key 0x3b"},
        KeyCase{"ShiftAloneDuringAFigure", "figure 1", "shift", false, false, ""},
        KeyCase{"AltEnterDuringAFigure", "figure 1", "alt+Return", false, false, ""},
        // Text beyond ASCII gives its code page 437 byte, or nothing.
        KeyCase{"AccentedLetterDuringTheFade", "fade", "eacute", true, false, "key 0x82"},
        KeyCase{"OutsideTheCodePageDuringAFigure", "figure 1", "EuroSign", false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowBackendTest, ClosingTheWindowEndsThroughTheCreditScreen) {
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1"}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  ASSERT_TRUE(SendCloseRequest(xvfb_->Display(), window_));
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  ExpectCreditScreen();
}

TEST_F(WindowBackendTest, InterruptEndsThroughTheCreditScreen) {
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1"}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  kill(child_->Pid(), SIGINT);
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  ExpectCreditScreen();
}

// The X server going away mid-run: one line, and no recording that looks
// whole or half-written.
TEST_F(WindowBackendTest, LosingTheDisplayIsOneLineAndLeavesNoRecording) {
  const ScratchDirectory folder;
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1", "--record=" + folder / "out.gif"}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  xvfb_.reset();
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 1) << child_->Errors();
  const std::string errors = child_->Errors();
  EXPECT_TRUE(errors.ends_with("\nvgaflow: the connection to the display was lost\n")) << errors;
  EXPECT_TRUE(folder.Files().empty()) << "a recording was left in " << folder.Path();
}

struct FitCase {
  const char* name;
  int screen_width;
  int screen_height;
  std::vector<std::string> options;
  int width;
  int height;
  bool reduced;                 // --scale did not fit, and one line says so
  bool window_manager = false;  // openbox frames the window
};

void PrintTo(const FitCase& value, std::ostream* out) {
  *out << value.name;
}

class WindowFitTest : public WindowBackendTest, public ::testing::WithParamInterface<FitCase> {
 protected:
  std::pair<int, int> ScreenSize() const override {
    return {GetParam().screen_width, GetParam().screen_height};
  }

  // The frame's left + right and top + bottom, as the window manager tells it.
  std::pair<int, int> FrameSize() const {
    const std::string extents =
        Capture(X("xprop -id " + std::to_string(window_) + " _NET_FRAME_EXTENTS"));
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right,
                &top, &bottom);
    return {left + right, top + bottom};
  }
};

// The window opens at the largest whole scale at which it fits the screen,
// with the window manager's frame where there is one; a larger --scale is
// reduced to it, with one line on standard error.
TEST_P(WindowFitTest, OpensAtTheLargestScaleThatFits) {
  if (GetParam().window_manager) {
    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    if (IsSkipped()) {
      return;
    }
  }
  std::vector<std::string> options = GetParam().options;
  options.emplace_back(FastRefresh);
  ASSERT_NO_FATAL_FAILURE(Start(options));
  EXPECT_EQ(WindowSize(), std::make_pair(GetParam().width, GetParam().height));
  if (GetParam().window_manager) {
    const auto [frame_width, frame_height] = FrameSize();
    EXPECT_GT(frame_height, 0) << "openbox drew no frame";
    EXPECT_LE(GetParam().width + frame_width, GetParam().screen_width);
    EXPECT_LE(GetParam().height + frame_height, GetParam().screen_height);
  }
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout)) << child_->Errors();
  const std::string errors = child_->Errors();
  if (GetParam().reduced) {
    const std::string line = "vgaflow: " + GetParam().options.back() +
                             " does not fit the screen; the window opens at --scale=" +
                             std::to_string(GetParam().width / 320) + "\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
  }
  EXPECT_EQ(errors.find("does not fit") == std::string::npos, !GetParam().reduced) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    ::testing::Values(
        FitCase{"TooLarge", 1024, 768, {"--scale=10"}, 960, 720, true},
        FitCase{"Default", 1024, 768, {}, 960, 720, false},
        FitCase{"Fits", 1024, 768, {"--scale=2"}, 640, 480, false},
        FitCase{"TooLargeSquare", 800, 600, {"--aspect=1:1", "--scale=5"}, 640, 400, true},
        FitCase{"DefaultSquare", 800, 600, {"--aspect=1:1"}, 640, 400, false},
        // 720 rows fit in 730, but not with a title bar above them.
        FitCase{"UnframedFitsBarely", 1024, 730, {}, 960, 720, false},
        FitCase{"FramedDefault", 1024, 730, {}, 640, 480, false, true},
        FitCase{"FramedTooLarge", 1024, 730, {"--scale=3"}, 640, 480, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pause holds the machine: no ticks, so the second figure does not come,
// until the next key, which the pause takes (a key during a figure would end
// the run). The ticks then go on from where they stopped. The rate leaves
// each segment several milliseconds, so that a loaded machine keeps pace and
// the second figure starts near tick 501.
TEST_F(WindowBackendTest, PauseHoldsTheMachineUntilTheNextKeyWhichItTakes) {
  constexpr int Hz = 140;
  constexpr int HeldSeconds = 5;
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1", "--refresh=" + std::to_string(Hz)}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout)) << child_->Errors();
  SendKey("Pause");
  // Without the pause, the second figure comes 3.6 s in.
  EXPECT_FALSE(child_->WaitForError("figure 2", seconds(HeldSeconds))) << child_->Errors();
  EXPECT_TRUE(child_->Running()) << "the run ended while paused";
  SendKey("x");
  ASSERT_TRUE(child_->WaitForError(" figure 2 ", seconds(30))) << child_->Errors();
  // Had the schedule counted the pause, the ticks would have jumped on by
  // HeldSeconds * Hz; half of that is left for a late segment or two.
  const std::string& log = child_->Errors();
  const long tick = std::atol(log.c_str() + log.rfind('\n', log.find(" figure 2 ")) + 1);
  EXPECT_GE(tick, 501) << log;
  EXPECT_LT(tick, 501 + HeldSeconds * Hz / 2) << log;
  SendKey("x");
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  ExpectCreditScreen();
}

// The file holds a frame as an exact indexed PNG: a figure mirrored across both axes.
void ExpectFrameFile(const std::filesystem::path& path) {
  const auto png = DecodeIndexedPng(path);
  ASSERT_TRUE(png) << path << " is not an indexed PNG";
  ASSERT_EQ(png->width, 320);
  ASSERT_EQ(png->height, 200);
  EXPECT_EQ(png->palette.size(), 256u);
  int lit = 0;
  int unmirrored = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      lit += png->At(x, y) != 0;
      unmirrored += png->At(x, y) != png->At(319 - x, y) || png->At(x, y) != png->At(x, 199 - y);
    }
  }
  EXPECT_GT(lit, 100) << path << " holds no figure";
  EXPECT_EQ(unmirrored, 0) << path << " is not mirrored";
}

// Print Screen writes the frame as an exact indexed PNG under the first free
// name in the current folder, says so in one line, and the display goes on.
TEST_F(WindowBackendTest, PrintScreenWritesTheFrameAndTheDisplayGoesOn) {
  const ScratchDirectory folder;
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1", std::string(FastRefresh)}, folder.Path().string()));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout)) << child_->Errors();
  ASSERT_TRUE(WaitForPicture({0, 0, 320, 240})) << child_->Errors();
  for (const char* name : {"vgaflow-0001.png", "vgaflow-0002.png"}) {
    SendKey("Print");
    ASSERT_TRUE(child_->WaitForError(std::string("vgaflow: Print Screen wrote ") + name + "\n",
                                     seconds(10)))
        << child_->Errors();
    ExpectFrameFile(folder / name);
  }
  EXPECT_TRUE(child_->Running()) << "Print Screen ended the run";
  SendKey("x");
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  ExpectCreditScreen();
}

// The lines of a --verbose log: the events, each at its tick.
std::vector<std::string> EventLines(const std::string& errors) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(errors)) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      events.push_back(line);
    }
  }
  return events;
}

// A real-time run draws what a headless run from the same start draws, cycle
// after cycle, however late its waits return: each figure reads the time of
// day as the start time and the emulated time since. Time the process is held
// stopped, as Ctrl+Z holds it, does not count either.
TEST_F(WindowBackendTest, DrawsWhatAHeadlessRunFromTheSameStartDraws) {
  constexpr int64_t Frames = 2 * RetracesPerCycle + 1;
  constexpr auto Held = milliseconds(300);
  const std::string same_start = "--start-time=12:00:00.00";
  const std::vector<std::string> same_run = {same_start, std::string(FastRefresh),
                                             "--frames=" + std::to_string(Frames), "--verbose"};
  const ScratchDirectory folder;
  const std::string pattern = folder / "f%05d.png";
  std::vector<std::string> options = same_run;
  options.insert(options.end(), {"--scale=1", "--exit-screen=none", "--record=" + pattern});
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_TRUE(child_->WaitForError("figure 2", StartTimeout)) << child_->Errors();
  kill(child_->Pid(), SIGSTOP);
  std::this_thread::sleep_for(Held);
  kill(child_->Pid(), SIGCONT);
  EXPECT_EQ(child_->WaitForExit(ExitTimeout * 3), 0) << child_->Errors();

  // One headless run gives both the events and the frames.
  const ScratchDirectory headless_folder;
  std::vector<std::string> headless = same_run;
  headless.insert(headless.end(),
                  {"--backend=headless", "--record=" + (headless_folder / "f%05d.png")});
  const ProgramResult expected = RunVgaflow(headless);
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  EXPECT_EQ(EventLines(child_->Errors()), EventLines(expected.err));

  const auto recorded = static_cast<int64_t>(headless_folder.Files().size());
  ASSERT_EQ(static_cast<int64_t>(folder.Files().size()), recorded) << "frames recorded";
  const RecordedRun oracle = RecordedRun::FromFiles(headless_folder / "f%05d.png", recorded);
  const RecordedRun shown = RecordedRun::FromFiles(pattern, recorded);
  for (int64_t frame = 1; frame <= recorded; ++frame) {
    ASSERT_EQ(shown.Frame(frame), oracle.Frame(frame)) << "frame " << frame;
  }
}

struct NoDisplayCase {
  const char* name;
  const char* environment;
};

void PrintTo(const NoDisplayCase& value, std::ostream* out) {
  *out << value.name;
}

class WindowWithoutDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// Without a display the forced window fails with one line and exit code 2.
TEST_P(WindowWithoutDisplayTest, FailsWithOneLine) {
  const std::string output =
      Capture(std::string("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + GetParam().environment +
              " " + VGAFLOW_BINARY + " --backend=window 2>&1 >/dev/null; echo \"exit $?\"");
  const std::string expected_end = "\nexit 2\n";
  ASSERT_GE(output.size(), expected_end.size()) << output;
  EXPECT_EQ(output.substr(output.size() - expected_end.size()), expected_end) << output;
  const std::string message = output.substr(0, output.size() - expected_end.size() + 1);
  EXPECT_EQ(message.rfind("vgaflow: ", 0), 0u) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "more than one line: " << message;
  EXPECT_EQ(message.find("headless"), std::string::npos)
      << "a window was asked for, so no other backend is the fix: " << message;
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowWithoutDisplayTest,
                         ::testing::Values(NoDisplayCase{"NoneNamed", "-u DISPLAY"},
                                           NoDisplayCase{"NoServer", "DISPLAY=:65000"},
                                           NoDisplayCase{"OnlyTheOffscreenDriver",
                                                         "-u DISPLAY SDL_VIDEODRIVER=offscreen"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A display that opens while something else of the window fails: the auto
// backend names that failure as the forced window does, and tries nothing else.
class WindowFaultTest : public WindowBackendTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowFaultTest, NamesTheRealCause) {
  const ProgramResult result =
      RunProgram({"env", "DISPLAY=" + xvfb_->Display(), "VGAFLOW_TICK_LOG=/nonexistent-dir/t.log",
                  VGAFLOW_BINARY, std::string("--backend=") + GetParam(), "--cycles=1",
                  std::string(FastRefresh), "--exit-screen=none"});
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err,
            "vgaflow: VGAFLOW_TICK_LOG=/nonexistent-dir/t.log: cannot write this file\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowFaultTest, ::testing::Values("auto", "window"),
                         [](const auto& info) { return std::string(info.param); });

// A FIFO that nobody reads, named as the tick log, is refused at once instead
// of holding the program before its window opens.
TEST_F(WindowBackendTest, ATickLogFifoWithoutReaderIsRefusedAtOnce) {
  const ScratchDirectory folder;
  const std::string fifo = folder / "ticks";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ProgramOptions options;
  options.timeout_s = 20;
  const ProgramResult result =
      RunProgram({"env", "DISPLAY=" + xvfb_->Display(), "VGAFLOW_TICK_LOG=" + fifo, VGAFLOW_BINARY,
                  "--backend=window", "--cycles=1", std::string(FastRefresh), "--exit-screen=none"},
                 options);
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err, "vgaflow: VGAFLOW_TICK_LOG=" + fifo + ": cannot write this file\n");
}

// Text written in one colour from a cell on.
struct TextRun {
  int row;
  int column;
  std::string text;
  uint32_t colour;
};

// The colours lit in each of the 80 x 25 cells of a text screen that fills
// shot in 4:3, or 0 where none is; several colours in a cell read as 1.
std::vector<uint32_t> CellColours(const Picture& shot) {
  std::vector<uint32_t> cells(80 * 25, 0);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t colour = shot.At(x, y);
      uint32_t& cell = cells[(y * 25 / shot.height) * 80 + x * 80 / shot.width];
      if (colour != 0 && cell != colour) {
        cell = cell == 0 ? colour : 1;
      }
    }
  }
  return cells;
}

enum class Ending { Key, Click, Close };

struct TextScreenCase {
  const char* name;
  bool terminal;  // started from a terminal
  std::vector<std::string> options;
  Ending ending;
};

void PrintTo(const TextScreenCase& value, std::ostream* out) {
  *out << value.name;
}

class WindowTextScreenTest : public WindowBackendTest,
                             public ::testing::WithParamInterface<TextScreenCase> {};

// Started from a menu there is no terminal (or --exit-screen=window asks for
// the window): a key during a figure turns the window into the 80 x 25 text
// screen of the credits, in their colours at their rows, and the next key, a
// click or closing the window ends the program.
TEST_P(WindowTextScreenTest, TheWindowBecomesTheTextScreenUntilTheUserEndsIt) {
  const TextScreenCase& test = GetParam();
  std::vector<std::string> options = test.options;
  options.emplace_back("--scale=2");
  std::unique_ptr<ChildProcess> child;
  if (test.terminal) {
    ASSERT_NO_FATAL_FAILURE(Start(options));
  } else {
    setenv("DISPLAY", xvfb_->Display().c_str(), 1);
    options.emplace_back("--verbose");
    child = std::make_unique<ChildProcess>(options);
    ASSERT_TRUE(child->WaitForErr("figure 1"));
    const std::string found = Capture(X("timeout 15 xdotool search --sync --name '^vgaflow$'"));
    window_ = std::strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(window_, 0UL) << "no window appeared";
    Capture(X("timeout 15 xdotool windowfocus --sync " + std::to_string(window_)));
  }
  SendKey("x");

  constexpr uint32_t LightRed = 0xFF5555;
  constexpr uint32_t Yellow = 0xFFFF55;
  constexpr uint32_t LightBlue = 0x5555FF;
  constexpr uint32_t White = 0xFFFFFF;
  const std::vector<TextRun> runs = {
      {0, 25, "A f", LightRed},
      {0, 28, "VOK", Yellow},
      {0, 31, "ieware release", LightRed},
      {3, 0, "Ondrel V Kasmuth", LightBlue},
      {4, 0, "Morvale, QN", LightBlue},
      {6, 0, Rule, White},
  };
  std::vector<uint32_t> expected(80 * 25, 0);
  for (const TextRun& run : runs) {
    for (size_t i = 0; i < run.text.size(); ++i) {
      expected[run.row * 80 + run.column + static_cast<int>(i)] =
          run.text[i] == ' ' ? 0 : run.colour;
    }
  }
  // The window turns into the text screen once the figure has ended.
  std::vector<uint32_t> cells;
  const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
  while (cells != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
    const Picture shot = GrabWindow(xvfb_->Display(), window_);
    ASSERT_EQ(shot.width, 640) << "the window is gone or changed its size";
    ASSERT_EQ(shot.height, 480);
    cells = CellColours(shot);
  }
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      EXPECT_EQ(cells[row * 80 + column], expected[row * 80 + column])
          << "the colour of the cell at row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(Capture(X("xdotool getwindowname " + std::to_string(window_))),
            "vgaflow \u2014 press a key to close\n")
      << "the title says how to end the text screen";

  switch (test.ending) {
    case Ending::Key:
      SendKey("y");
      break;
    case Ending::Click:
      ASSERT_EQ(std::system(
                    X("xdotool mousemove --window " + std::to_string(window_) + " 320 240 click 1")
                        .c_str()),
                0);
      break;
    case Ending::Close:
      ASSERT_TRUE(SendCloseRequest(xvfb_->Display(), window_));
      break;
  }
  if (test.terminal) {
    EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
    EXPECT_EQ(child_->Terminal().find("Ondrel V Kasmuth"), std::string::npos)
        << "the credits went to the terminal as well";
  } else {
    const ProgramResult result = child->Finish(ExitTimeout);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "") << "the credits went to standard output as well";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WindowTextScreenTest,
    ::testing::Values(TextScreenCase{"WithoutATerminalAKey", false, {}, Ending::Key},
                      TextScreenCase{"WithoutATerminalAClick", false, {}, Ending::Click},
                      TextScreenCase{"WithoutATerminalClosing", false, {}, Ending::Close},
                      TextScreenCase{"ExitScreenWindowFromATerminal",
                                     true,
                                     {"--exit-screen=window"},
                                     Ending::Key}),
    [](const auto& info) { return std::string(info.param.name); });

// --exit-screen=terminal without a terminal: the credits go to standard
// output, and the window does not wait for a key.
TEST_F(WindowBackendTest, ExitScreenTerminalWithoutATerminalWritesTheCreditsOut) {
  setenv("DISPLAY", xvfb_->Display().c_str(), 1);
  ChildProcess child(
      {"--scale=1", "--exit-screen=terminal", std::string(FastRefresh), "--frames=100"});
  const ProgramResult result = child.Finish(ExitTimeout);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Ondrel V Kasmuth"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(Rule), std::string::npos) << result.out;
}

TEST_F(WindowBackendTest, NoExitScreenEndsWithoutCredits) {
  ASSERT_NO_FATAL_FAILURE(Start({"--scale=1", "--exit-screen=none"}));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout));
  SendKey("x");
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  EXPECT_EQ(child_->Terminal().find("Ondrel V Kasmuth"), std::string::npos) << child_->Terminal();
}

// Full screen is granted by a window manager, which Xvfb alone does not have:
// openbox runs on the test's display.
class WindowManagerTest : public WindowBackendTest {
 protected:
  void SetUp() override {
    WindowBackendTest::SetUp();
    if (!IsSkipped()) {
      StartWindowManager();
    }
  }

  bool WaitForSize(int width, int height) const {
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (WindowSize() != std::make_pair(width, height)) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }

  // The picture fills the 1280 x 1024 screen in 4:3: 1280 x 960 between bars of 32 rows.
  void ExpectFullScreenPicture() {
    ASSERT_TRUE(WaitForSize(1280, 1024)) << "the window does not cover the screen but is "
                                         << WindowSize().first << " x " << WindowSize().second;
    const Area picture{0, 32, 1280, 960};
    ASSERT_TRUE(WaitUntilShown([&] { return GrabWindow(xvfb_->Display(), window_); }, picture,
                               [&] { return child_->Running(); }, StartTimeout))
        << "no picture between black bars; stderr: " << child_->Errors();
    const Picture shot = Screenshot();
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 1024);
    ExpectBlackBars(shot, picture.x, picture.y, picture.width, picture.height);
    ExpectMirroredFigure(shot, picture.x, picture.y, picture.width, picture.height);
  }
};

TEST_F(WindowManagerTest, FullScreenCoversTheScreenAndAltEnterSwitches) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fullscreen", "--scale=2", std::string(FastRefresh)}));
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreenPicture());
  SendKey("alt+Return");
  EXPECT_TRUE(WaitForSize(640, 480)) << "Alt+Enter did not return to the window's size";
  SendKey("alt+Return");
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreenPicture());
  kill(child_->Pid(), SIGTERM);
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
}

// Debian's openbox binds Print Screen to a screenshot tool, so the window never
// sees the key; the frame then comes from --record=NAME.png, which keeps the
// frame shown when a key ends the display.
TEST_F(WindowManagerTest, PrintScreenTakenByTheWindowManagerLeavesTheRecordedFrame) {
  if (Capture("grep -c '<keybind key=\"Print\">' /etc/xdg/openbox/rc.xml") == "0\n") {
    GTEST_SKIP() << "this openbox does not bind Print Screen";
  }
  const ScratchDirectory folder;
  ASSERT_NO_FATAL_FAILURE(
      Start({"--scale=1", std::string(FastRefresh), "--record=frame.png"}, folder.Path().string()));
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout)) << child_->Errors();
  SendKey("Print");
  ASSERT_TRUE(WaitForFile(PrintTaken())) << "openbox did not run its screenshot tool";
  SendKey("x");
  EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
  EXPECT_EQ(child_->Errors().find("Print Screen wrote"), std::string::npos)
      << "the key reached the window: " << child_->Errors();
  EXPECT_FALSE(std::filesystem::exists(folder / "vgaflow-0001.png"));
  ExpectFrameFile(folder / "frame.png");
}

}  // namespace
