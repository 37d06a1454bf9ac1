// SPDX-License-Identifier: MIT
// vgaflow as a screensaver on a real X server (Xvfb): drawing into a window
// another client made (the test's own, made through Xlib) or into the root
// window, on a terminal of its own so that anything it wrote there shows; and
// run by the real xscreensaver daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_user.h"
#include "support/frame_match.h"
#include "support/scratch_directory.h"
#include "support/screen_image.h"
#include "support/terminal_child.h"
#include "support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto DrawTimeout = seconds(15);
constexpr auto ExitTimeout = seconds(10);
constexpr auto DaemonStartTimeout = seconds(60);
constexpr auto SilentEndLimit = milliseconds(100);
constexpr std::string_view FastRefresh = "--refresh=350";

// A plain white window of the test's own, as a desktop tool or the
// screensaver daemon would hand one over; it lives as long as this connection.
class OwnedWindow {
 public:
  OwnedWindow(const std::string& display_name, int width, int height, int x = 0, int y = 0)
      : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) {
      throw std::runtime_error("cannot open " + display_name);
    }
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  ~OwnedWindow() { XCloseDisplay(display_); }

  unsigned long Id() const { return window_; }
  void Resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }
  void Destroy() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  unsigned long window_ = 0;
};

std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%lx", id);
  return text;
}

unsigned long RootWindowOf(const std::string& display_name) {
  Display* const display = XOpenDisplay(display_name.c_str());
  const unsigned long root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

class ScreensaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) {
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    }
    const Area screen = Screen();
    xvfb_ = std::make_unique<XvfbServer>(24, false, screen.width, screen.height, SharedMemory());
  }

  virtual bool SharedMemory() const { return true; }
  virtual Area Screen() const { return {0, 0, 1280, 1024}; }

  void Launch(std::vector<std::string> options, std::vector<std::string> environment = {}) {
    options.insert(options.begin(), VGAFLOW_BINARY);
    options.emplace_back(FastRefresh);
    environment.push_back("DISPLAY=" + xvfb_->Display());
    child_ = std::make_unique<TerminalChild>(options, environment);
  }

  // What window shows, with the program stopped so that no frame is half drawn.
  Picture Screenshot(unsigned long window) const {
    kill(child_->Pid(), SIGSTOP);
    Picture shot = GrabWindow(xvfb_->Display(), window);
    kill(child_->Pid(), SIGCONT);
    return shot;
  }

  // Waits until window shows a figure under way in picture and nothing beside it.
  bool WaitForPicture(unsigned long window, const Area& picture) {
    return WaitUntilShown([&] { return GrabWindow(xvfb_->Display(), window); }, picture,
                          [&] { return child_->Running(); }, DrawTimeout);
  }

  void ExpectPicture(unsigned long window, const Area& picture) const {
    const Picture shot = Screenshot(window);
    ASSERT_GT(shot.width, 0) << "the window could not be read";
    ExpectBlackBars(shot, picture.x, picture.y, picture.width, picture.height);
    ExpectMirroredFigure(shot, picture.x, picture.y, picture.width, picture.height);
  }

  // Nothing written to the terminal nor to standard error, exit code 0.
  void ExpectSilentEnd() {
    EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0);
    EXPECT_EQ(child_->Terminal(), "") << "written to the terminal";
    EXPECT_EQ(child_->Errors(), "") << "written to standard error";
  }

  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<TerminalChild> child_;
};

enum class Target {
  WindowIdInHex,
  WindowIdInDecimal,
  ScreensaverWindow,
  ScreensaverWindowInDecimal,
  RootWindow
};

struct TargetCase {
  const char* name;
  Target target;
};

void PrintTo(const TargetCase& value, std::ostream* out) {
  *out << value.name;
}

class ScreensaverTargetTest : public ScreensaverTest,
                              public ::testing::WithParamInterface<TargetCase> {};

// The picture fills the window in 4:3 between black bars; keys do not end it;
// SIGTERM ends it at once without a word anywhere.
TEST_P(ScreensaverTargetTest, DrawsIntoTheWindowAndEndsSilentlyOnSigterm) {
  // 4:3 at the full height of 800 x 400 is 533 wide; on the 1280 x 1024
  // screen it is 1280 x 960 with bars of 32 rows.
  Area picture{133, 0, 533, 400};
  std::optional<OwnedWindow> owned;
  unsigned long window = 0;
  if (GetParam().target != Target::RootWindow) {
    window = owned.emplace(xvfb_->Display(), 800, 400).Id();
  }
  switch (GetParam().target) {
    case Target::WindowIdInHex:
      Launch({"--window-id=" + Hex(window)});
      break;
    case Target::WindowIdInDecimal:
      Launch({"--window-id", std::to_string(window)});
      break;
    case Target::ScreensaverWindow:
      Launch({"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
      break;
    case Target::ScreensaverWindowInDecimal:
      Launch({"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(window)});
      break;
    case Target::RootWindow:
      window = RootWindowOf(xvfb_->Display());
      picture = {0, 32, 1280, 960};
      Launch({"--root"});
      break;
  }
  ASSERT_TRUE(WaitForPicture(window, picture)) << "no picture; stderr: " << child_->Errors();
  ExpectPicture(window, picture);

  // The keyboard belongs to the screensaver's owner: a key is not read.
  Capture("DISPLAY=" + xvfb_->Display() + " xdotool key x 2>/dev/null");
  EXPECT_FALSE(child_->WaitForExit(milliseconds(500)).has_value()) << "a key ended the run";

  const auto sent = std::chrono::steady_clock::now();
  kill(child_->Pid(), SIGTERM);
  while (child_->Running() && std::chrono::steady_clock::now() - sent < ExitTimeout) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  const auto taken =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent);
  RecordProperty("sigterm_to_exit_ms", static_cast<int>(taken.count()));
  EXPECT_LT(taken, SilentEndLimit) << "SIGTERM took " << taken.count() << " ms to end the run";
  ExpectSilentEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ScreensaverTargetTest,
    ::testing::Values(TargetCase{"WindowIdInHex", Target::WindowIdInHex},
                      TargetCase{"WindowIdInDecimal", Target::WindowIdInDecimal},
                      TargetCase{"ScreensaverWindow", Target::ScreensaverWindow},
                      TargetCase{"ScreensaverWindowInDecimal", Target::ScreensaverWindowInDecimal},
                      TargetCase{"RootWindow", Target::RootWindow}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourCase {
  const char* name;
  Target target;
  bool shared_memory;
};

void PrintTo(const ColourCase& value, std::ostream* out) {
  *out << value.name;
}

class ScreensaverColourTest : public ScreensaverTest,
                              public ::testing::WithParamInterface<ColourCase> {
 protected:
  bool SharedMemory() const override { return GetParam().shared_memory; }
};

// What the window shows is a frame the run records, colour for colour,
// drawn through shared memory or, where the server has none, XPutImage.
TEST_P(ScreensaverColourTest, ShowsTheFramesItRecordsColourForColour) {
  constexpr int64_t Frames = 1400;
  const ScratchDirectory folder;
  const std::string pattern = folder / "f%05d.png";
  const std::vector<std::string> recording = {"--frames=" + std::to_string(Frames),
                                              "--record=" + pattern};
  std::optional<OwnedWindow> owned;
  unsigned long window = 0;
  Area picture;
  if (GetParam().target == Target::RootWindow) {
    window = RootWindowOf(xvfb_->Display());
    picture = {0, 32, 1280, 960};
    Launch({"--root", recording[0], recording[1]});
  } else {
    window = owned.emplace(xvfb_->Display(), 800, 400).Id();
    picture = {133, 0, 533, 400};
    Launch({"--window-id=" + Hex(window), recording[0], recording[1]});
  }
  ASSERT_TRUE(WaitForPicture(window, picture)) << "no picture; stderr: " << child_->Errors();
  // Stopped wherever it was, the program has shown whole frames only: each
  // of a few pictures is one it recorded.
  const std::vector<Picture> shown = TakePictures([&] { return Screenshot(window); }, picture, 3,
                                                  [&] { return child_->Running(); }, DrawTimeout);
  ExpectSilentEnd();
  // Every tick is recorded, however late the display was for it.
  const auto recorded = static_cast<int64_t>(folder.Files().size());
  ASSERT_GT(recorded, 0) << "nothing was recorded";
  const ShownTick match = MatchEach(RecordedRun::FromFiles(pattern, recorded), shown, 1, recorded);
  EXPECT_TRUE(match.tick) << "no picture the window showed was recorded; " << match.nearest;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ScreensaverColourTest,
    ::testing::Values(ColourCase{"WindowId", Target::WindowIdInHex, true},
                      ColourCase{"RootWindow", Target::RootWindow, true},
                      ColourCase{"WindowIdWithoutSharedMemory", Target::WindowIdInHex, false},
                      ColourCase{"RootWindowWithoutSharedMemory", Target::RootWindow, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreensaverTest, FollowsTheWindowsSize) {
  OwnedWindow owned(xvfb_->Display(), 800, 400);
  Launch({"--window-id=" + Hex(owned.Id())});
  ASSERT_TRUE(WaitForPicture(owned.Id(), {133, 0, 533, 400})) << child_->Errors();
  // 4:3 at the full width of 400 x 600 is 400 x 300, 150 rows down.
  owned.Resize(400, 600);
  const Area picture{0, 150, 400, 300};
  ASSERT_TRUE(WaitForPicture(owned.Id(), picture)) << "the picture did not follow the window";
  ExpectPicture(owned.Id(), picture);
  kill(child_->Pid(), SIGTERM);
  ExpectSilentEnd();
}

struct LargeWindowCase {
  const char* name;
  Area window;   // where it lies on the screen, which shows only part of the largest
  Area picture;  // where the picture shows on the screen
};

void PrintTo(const LargeWindowCase& value, std::ostream* out) {
  *out << value.name;
}

class LargeWindowTest : public ScreensaverTest,
                        public ::testing::WithParamInterface<LargeWindowCase> {
 protected:
  // Room for the largest picture, 2560 x 1920, and a little black around it.
  Area Screen() const override { return {0, 0, 2700, 2100}; }
};

// A window larger than eight times the picture shows it at that scale,
// centred in black, and the run's memory stays that of such a picture
// whatever the window's size.
TEST_P(LargeWindowTest, ShowsThePictureAtMostEightTimesInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr long MemoryBoundKib = 512 * 1024;
#else
  constexpr long MemoryBoundKib = 96 * 1024;
#endif
  const LargeWindowCase& test = GetParam();
  OwnedWindow owned(xvfb_->Display(), test.window.width, test.window.height, test.window.x,
                    test.window.y);
  Launch({"--window-id=" + Hex(owned.Id())});
  const unsigned long root = RootWindowOf(xvfb_->Display());
  ASSERT_TRUE(WaitForPicture(root, test.picture)) << child_->Errors();
  ExpectPicture(root, test.picture);
  kill(child_->Pid(), SIGTERM);
  ExpectSilentEnd();
  RecordProperty("peak_resident_kib", static_cast<int>(child_->PeakResidentKib()));
  EXPECT_LE(child_->PeakResidentKib(), MemoryBoundKib);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeWindowTest,
    ::testing::Values(
        // The picture lies at (15103, 15423) in the window.
        LargeWindowCase{"Largest", {-15043, -15333, 32767, 32767}, {60, 90, 2560, 1920}},
        LargeWindowCase{"LargestWidth", {-15043, 50, 32767, 2000}, {60, 90, 2560, 1920}},
        LargeWindowCase{"LargestHeight", {30, -15333, 2640, 32767}, {70, 90, 2560, 1920}},
        LargeWindowCase{"WholeScreen", {0, 0, 2700, 2100}, {70, 90, 2560, 1920}},
        // Up to eight times the picture fills the window as it always did.
        LargeWindowCase{"EightTimes", {0, 0, 2560, 2000}, {0, 40, 2560, 1920}}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner may destroy its window at any moment: the run ends, quietly.
TEST_F(ScreensaverTest, EndsSilentlyWhenTheWindowIsDestroyed) {
  OwnedWindow owned(xvfb_->Display(), 800, 400);
  Launch({"--window-id=" + Hex(owned.Id())});
  ASSERT_TRUE(WaitForPicture(owned.Id(), {133, 0, 533, 400})) << child_->Errors();
  owned.Destroy();
  ExpectSilentEnd();
}

// The real daemon. It refuses to launch hacks as root, so it runs as an
// unprivileged user that the test creates, on an Xvfb open to every user
// (-ac), with a ~/.xscreensaver that runs only vgaflow.
class XScreensaverDaemonTest : public ::testing::Test {
 protected:
  static constexpr bool AnyUser = true;

  void SetUp() override {
    if (!XvfbServer::Installed() || std::system("command -v xscreensaver >/dev/null") != 0) {
      GTEST_SKIP() << "xscreensaver or Xvfb is missing (tools/deps.sh installs them)";
    }
    if (!DesktopUser::Available()) {
      GTEST_SKIP() << "creating the daemon's user needs root, useradd, userdel and runuser";
    }
    user_ = std::make_unique<DesktopUser>();
    xvfb_ = std::make_unique<XvfbServer>(24, AnyUser);
    hack_command_ = HackCommand();
    const std::filesystem::path settings = user_->Home() / ".xscreensaver";
    std::ofstream(settings.string()) << Settings();
    chmod(settings.c_str(), 0644);
    StartDaemon();
  }

  virtual std::string HackCommand() const {
    return user_->Binary() + " --root " + std::string(FastRefresh);
  }

  virtual std::string Settings() const {
    return "timeout: 0:30:00\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
           "mode: one\nselected: 0\nprograms: \"vgaflow\" " +
           hack_command_ + " \\n\n";
  }

  void TearDown() override {
    if (daemon_pid_ > 0) {
      Command("xscreensaver-command -exit");
      kill(daemon_pid_, SIGTERM);
      waitpid(daemon_pid_, nullptr, 0);
    }
    if (const pid_t hack = HackPid(); hack > 0) {
      kill(hack, SIGKILL);
    }
  }

  // The command as the daemon's user, on the test's display, with the copy
  // of vgaflow on the PATH as if installed; its exit code.
  int Command(const std::string& command) const { return user_->Run(Environment(), command); }

  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + xvfb_->Display(),
            "PATH=" + user_->Scratch().string() + ":/usr/local/bin:/usr/bin:/bin"};
  }

  void StartDaemon() {
    const std::filesystem::path log = user_->Scratch() / "daemon.log";
    // Verbose, so that a daemon ending at once tells how far it came, and
    // whether it started at all or runuser ended before it.
    daemon_pid_ = user_->Start(Environment(), {"xscreensaver", "-no-splash", "-verbose"}, log);
    // The daemon answers once it has taken the display; on a loaded machine
    // its start (several helper processes) takes a while.
    const auto deadline = std::chrono::steady_clock::now() + DaemonStartTimeout;
    while (Command("xscreensaver-command -time") != 0) {
      int status = 0;
      if (waitpid(daemon_pid_, &status, WNOHANG) == daemon_pid_) {
        daemon_pid_ = -1;
        FAIL() << "the daemon ended (wait status " << status << "): " << ReadFile(log);
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "the daemon did not come up; its log: " << ReadFile(log)
          << "\nthe processes of its user:\n"
          << Capture("ps -o pid,stat,wchan:24,args -u " + user_->Name());
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  // The hack the daemon runs, or 0; the test user's own, whatever other
  // runs of the suite run meanwhile.
  pid_t HackPid() const {
    const std::string found =
        Capture("pgrep -u " + user_->Name() + " -x -f '" + hack_command_ + "'");
    return static_cast<pid_t>(std::atoi(found.c_str()));
  }

  bool WaitForHack(bool running) const {
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    while ((HackPid() > 0) != running) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }

  // Waits until a vgaflow other than the process old runs; its pid, or 0.
  pid_t WaitForNewHack(pid_t old) const {
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    for (;;) {
      if (const pid_t hack = HackPid(); hack > 0 && hack != old) {
        return hack;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return 0;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
  }

  std::unique_ptr<DesktopUser> user_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::string hack_command_;
  pid_t daemon_pid_ = -1;
};

// Activated, the daemon's window covers the screen and vgaflow draws into it:
// 1280 x 960 between bars of 32 rows. Deactivated, the daemon ends the hack.
TEST_F(XScreensaverDaemonTest, ActivateShowsThePictureAndDeactivateEndsIt) {
  ASSERT_EQ(Command("xscreensaver-command -activate"), 0);
  ASSERT_TRUE(WaitForHack(true)) << "the daemon started no vgaflow";
  const unsigned long root = RootWindowOf(xvfb_->Display());
  const Area picture{0, 32, 1280, 960};
  ASSERT_TRUE(WaitUntilShown([&] { return GrabWindow(xvfb_->Display(), root); }, picture,
                             [&] { return HackPid() > 0; }, DrawTimeout))
      << "the screen never showed the picture";
  const pid_t hack = HackPid();
  kill(hack, SIGSTOP);
  const Picture shot = GrabWindow(xvfb_->Display(), root);
  kill(hack, SIGCONT);
  ExpectBlackBars(shot, picture.x, picture.y, picture.width, picture.height);
  ExpectMirroredFigure(shot, picture.x, picture.y, picture.width, picture.height);

  ASSERT_EQ(Command("xscreensaver-command -deactivate"), 0);
  EXPECT_TRUE(WaitForHack(false)) << "the hack still runs after -deactivate";
}

// The steps the README gives for making vgaflow the one xscreensaver shows,
// followed on a fresh account: its ~/.xscreensaver is the README's lines and
// nothing else, and vgaflow is on the PATH.
class ReadmeScreensaverTest : public XScreensaverDaemonTest {
 protected:
  std::string HackCommand() const override { return "vgaflow --root"; }

  // The README's ~/.xscreensaver: the indented block that begins with "mode:".
  std::string Settings() const override {
    std::ifstream readme(std::string(VGAFLOW_SOURCE_DIR) + "/README.md");
    std::string settings;
    for (std::string line; std::getline(readme, line);) {
      const bool indented = line.starts_with("    ");
      if (settings.empty() ? line.starts_with("    mode:") : indented) {
        settings += line.substr(4) + "\n";
      } else if (!settings.empty()) {
        break;
      }
    }
    return settings;
  }
};

// Random mode would show another of its thirty hacks at almost every start.
TEST_F(ReadmeScreensaverTest, ShowsVgaflowAtEveryActivationAndCycle) {
  ASSERT_NE(Settings().find(hack_command_), std::string::npos)
      << "the README's settings do not run " << hack_command_ << ":\n"
      << Settings();
  ASSERT_EQ(Command("xscreensaver-command -activate"), 0);
  pid_t hack = WaitForNewHack(0);
  ASSERT_GT(hack, 0) << "the daemon's first hack is not vgaflow";
  const Area picture{0, 32, 1280, 960};
  const unsigned long root = RootWindowOf(xvfb_->Display());
  EXPECT_TRUE(WaitUntilShown([&] { return GrabWindow(xvfb_->Display(), root); }, picture,
                             [&] { return HackPid() > 0; }, DrawTimeout))
      << "the screen never showed the picture";
  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_EQ(Command("xscreensaver-command -cycle"), 0);
    hack = WaitForNewHack(hack);
    ASSERT_GT(hack, 0) << "cycle " << cycle << " started another hack than vgaflow";
  }
  ASSERT_EQ(Command("xscreensaver-command -deactivate"), 0);
  ASSERT_TRUE(WaitForHack(false)) << "the hack still runs after -deactivate";
  ASSERT_EQ(Command("xscreensaver-command -activate"), 0);
  EXPECT_GT(WaitForNewHack(hack), 0) << "the next activation started another hack than vgaflow";
}

}  // namespace
