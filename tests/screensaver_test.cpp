// vgaflow as a screensaver on a real X server (Xvfb): drawing into a window
// another client made (the test's own, made through Xlib) or into the root
// window. It runs on a terminal of its own, so anything it wrote there shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/screen_image.h"
#include "support/terminal_child.h"
#include "support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto DrawTimeout = seconds(15);
constexpr auto ExitTimeout = seconds(10);
constexpr auto SilentEndLimit = milliseconds(100);
constexpr std::string_view FastRefresh = "--refresh=350";
// Enough lit pixels for a figure well under way at any of the tests' sizes.
constexpr int FigureUnderWay = 5000;

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A plain white window of the test's own, as a desktop tool or the
// screensaver daemon would hand one over; it lives as long as this connection.
class OwnedWindow {
 public:
  OwnedWindow(const std::string& display_name, int width, int height)
      : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) {
      throw std::runtime_error("cannot open " + display_name);
    }
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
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

class ScreensaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) {
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    }
    xvfb_ = std::make_unique<XvfbServer>();
  }

  void Launch(std::vector<std::string> options, std::vector<std::string> environment = {}) {
    options.insert(options.begin(), VGAFLOW_BINARY);
    options.emplace_back(FastRefresh);
    environment.push_back("DISPLAY=" + xvfb_->Display());
    child_ = std::make_unique<TerminalChild>(options, environment);
  }

  unsigned long RootWindowId() const {
    Display* const display = XOpenDisplay(xvfb_->Display().c_str());
    const unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
  }

  // What window shows, with the program stopped so that no frame is half drawn.
  ScreenImage Screenshot(unsigned long window) const {
    kill(child_->Pid(), SIGSTOP);
    ScreenImage shot = GrabWindow(xvfb_->Display(), window);
    kill(child_->Pid(), SIGCONT);
    return shot;
  }

  // Waits until window shows a figure under way in picture and nothing beside it.
  bool WaitForPicture(unsigned long window, const Area& picture) {
    const auto deadline = std::chrono::steady_clock::now() + DrawTimeout;
    while (std::chrono::steady_clock::now() < deadline && child_->Running()) {
      const ScreenImage shot = GrabWindow(xvfb_->Display(), window);
      if (shot.width > 0 &&
          LitPixels(shot, picture.x, picture.y, picture.width, picture.height) > FigureUnderWay &&
          LitPixels(shot, 0, 0, shot.width, shot.height) ==
              LitPixels(shot, picture.x, picture.y, picture.width, picture.height)) {
        return true;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  void ExpectPicture(unsigned long window, const Area& picture) const {
    const ScreenImage shot = Screenshot(window);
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

enum class Target { WindowIdInHex, WindowIdInDecimal, ScreensaverWindow, RootWindow };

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
    case Target::RootWindow:
      window = RootWindowId();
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
                      TargetCase{"RootWindow", Target::RootWindow}),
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

// The owner may destroy its window at any moment: the run ends, quietly.
TEST_F(ScreensaverTest, EndsSilentlyWhenTheWindowIsDestroyed) {
  OwnedWindow owned(xvfb_->Display(), 800, 400);
  Launch({"--window-id=" + Hex(owned.Id())});
  ASSERT_TRUE(WaitForPicture(owned.Id(), {133, 0, 533, 400})) << child_->Errors();
  owned.Destroy();
  ExpectSilentEnd();
}

}  // namespace
