// SPDX-License-Identifier: MIT
// The window on Wayland: a headless sway (wlroots) as the compositor, run as
// an unprivileged user that the test creates, since a compositor belongs to a
// user's session; grim takes the screenshots and wtype types the keys. vgaflow
// runs as that user too, on a terminal of its own, with no X display named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_user.h"
#include "support/frame_match.h"
#include "support/scratch_directory.h"
#include "support/screen_image.h"
#include "support/terminal_child.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto StartTimeout = seconds(20);
constexpr auto ExitTimeout = seconds(10);
// The output is 1280 x 1024 and the one window fills it: 4:3 is 1280 x 960
// between bars of 32 rows.
const Area PictureArea{0, 32, 1280, 960};
constexpr std::string_view FastRefresh = "--refresh=350";

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v sway grim wtype swaymsg >/dev/null") != 0) {
      GTEST_SKIP() << "sway, grim or wtype is missing (tools/deps.sh installs them)";
    }
    if (!DesktopUser::Available()) {
      GTEST_SKIP() << "creating the compositor's user needs root, useradd, userdel and runuser";
    }
    user_ = std::make_unique<DesktopUser>();
    runtime_ = user_->MakePrivateFolder("runtime");
    const std::filesystem::path config = user_->Scratch() / "sway.config";
    std::ofstream(config.string()) << "output * resolution 1280x1024\n"
                                   << "default_border none\n"
                                   << "xwayland disable\n";
    sway_pid_ = user_->Start({"XDG_RUNTIME_DIR=" + runtime_.string(), "WLR_BACKENDS=headless",
                              "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                             {"sway", "-c", config.string()}, user_->Scratch() / "sway.log");
    // The compositor is there once its socket is.
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    while (WaylandDisplay().empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "sway did not start: " << ReadFile(user_->Scratch() / "sway.log");
      std::this_thread::sleep_for(milliseconds(50));
    }
  }

  void TearDown() override {
    child_.reset();
    if (sway_pid_ > 0) {
      kill(sway_pid_, SIGTERM);
      waitpid(sway_pid_, nullptr, 0);
    }
  }

  // The name of the compositor's socket in the runtime folder, or empty.
  std::string WaylandDisplay() const {
    for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("wayland-") && entry.is_socket()) {
        return name;
      }
    }
    return "";
  }

  std::vector<std::string> Session() const {
    return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=" + WaylandDisplay()};
  }

  // Starts vgaflow as the user on a terminal of its own, with extra
  // environment entries and these options.
  void Launch(const std::vector<std::string>& environment,
              const std::vector<std::string>& options = {std::string(FastRefresh)}) {
    std::vector<std::string> session = Session();
    // SDL's Wayland driver keeps memory in the libraries it loads and unloads
    // them at exit, so that a sanitized build's leak report names no frame a
    // suppression could match; the same code is leak-checked under X11.
    session.push_back("ASAN_OPTIONS=detect_leaks=0");
    session.insert(session.end(), environment.begin(), environment.end());
    std::vector<std::string> command = {user_->Binary(), "--verbose"};
    command.insert(command.end(), options.begin(), options.end());
    program_command_.clear();
    for (const std::string& word : command) {
      program_command_ += (program_command_.empty() ? "" : " ") + word;
    }
    child_ =
        std::make_unique<TerminalChild>(user_->As(session, command), std::vector<std::string>{});
  }

  // The vgaflow that runuser started, to stop it for a screenshot.
  pid_t ProgramPid() const {
    return static_cast<pid_t>(std::atoi(Capture("pgrep -x -f '" + program_command_ + "'").c_str()));
  }

  // The screen with the program stopped, so that no frame is half drawn.
  // runuser stops itself when its child stops and, continued, continues the
  // child: it is continued only once it has stopped, or it would stay stopped.
  ScreenImage StoppedScreenshot() const {
    const pid_t program = ProgramPid();
    if (program <= 0) {
      return {};
    }
    kill(program, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + seconds(5);
    while ((State(program) != 'T' || State(child_->Pid()) != 'T') &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    ScreenImage shot = Screenshot();
    kill(child_->Pid(), SIGCONT);
    kill(program, SIGCONT);
    return shot;
  }

  // The whole output as grim reads it.
  ScreenImage Screenshot() const {
    const std::filesystem::path path = user_->Home() / "screen.png";
    user_->Run(Session(), "grim " + path.string());
    ScreenImage shot = ReadPng(path.string());
    std::filesystem::remove(path);
    return shot;
  }

  // A process's state as /proc tells it: 'T' when stopped.
  static char State(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
  }

  // wtype waits before it types, so that vgaflow has bound the keyboard
  // that wtype's own appears as; the seat has none until then.
  void Type(const std::string& keys) const {
    ASSERT_EQ(user_->Run(Session(), "wtype -s 1000 " + keys), 0) << "wtype " << keys;
  }

  void ExpectPicture() {
    ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout))
        << child_->Errors() << child_->Terminal();
    ASSERT_TRUE(WaitUntilShown([&] { return Screenshot(); }, PictureArea,
                               [&] { return child_->Running(); }, StartTimeout))
        << "no picture between black bars; stderr: " << child_->Errors();
    ASSERT_GT(ProgramPid(), 0);
    const ScreenImage shot = StoppedScreenshot();
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 1024);
    ExpectBlackBars(shot, PictureArea.x, PictureArea.y, PictureArea.width, PictureArea.height);
    ExpectMirroredFigure(shot, PictureArea.x, PictureArea.y, PictureArea.width, PictureArea.height);
  }

  // The credit screen on the terminal, and no complaint on standard error:
  // the X11-only handling of a lost display stays out of the way.
  void ExpectCreditScreen() {
    EXPECT_EQ(child_->WaitForExit(ExitTimeout), 0) << child_->Errors();
    EXPECT_NE(child_->Terminal().find("Ondrel V Kasmuth"), std::string::npos)
        << "no credit screen on the terminal: " << child_->Terminal();
    EXPECT_EQ(child_->Errors().find("vgaflow:"), std::string::npos) << child_->Errors();
  }

  std::unique_ptr<DesktopUser> user_;
  std::filesystem::path runtime_;
  pid_t sway_pid_ = -1;
  std::unique_ptr<TerminalChild> child_;
  std::string program_command_;
};

struct DriverCase {
  const char* name;
  std::vector<std::string> environment;
};

void PrintTo(const DriverCase& value, std::ostream* out) {
  *out << value.name;
}

class WaylandDriverTest : public WaylandTest, public ::testing::WithParamInterface<DriverCase> {};

// A letter while a figure is drawn ends it through the credit screen, as under X11.
TEST_P(WaylandDriverTest, ShowsAMirroredFigureAndALetterEndsIt) {
  Launch(GetParam().environment);
  ASSERT_NO_FATAL_FAILURE(ExpectPicture());
  Type("x");
  ExpectCreditScreen();
  EXPECT_EQ(child_->Errors().find("fade"), std::string::npos) << "the key did not end the figure";
}

INSTANTIATE_TEST_SUITE_P(Drivers, WaylandDriverTest,
                         ::testing::Values(DriverCase{"OnlyWaylandDisplaySet", {}},
                                           DriverCase{"WaylandDriverNamed",
                                                      {"SDL_VIDEODRIVER=wayland"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the window shows, as the compositor composes it, is a frame the run
// records, colour for colour.
TEST_F(WaylandTest, ShowsTheFramesItRecordsColourForColour) {
  const std::string pattern = (user_->Home() / "f%05d.png").string();
  Launch({}, {std::string(FastRefresh), "--record=" + pattern});
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout))
      << child_->Errors() << child_->Terminal();
  // A picture taken while a frame was drawn matches none: a few are kept.
  const std::vector<Picture> shown =
      TakePictures([&] { return StoppedScreenshot(); }, PictureArea, 3,
                   [&] { return child_->Running(); }, StartTimeout);
  const pid_t program = ProgramPid();
  SCOPED_TRACE(std::string("states before the end: vgaflow ") + State(program) + ", runuser " +
               State(child_->Pid()));
  kill(program, SIGTERM);
  ExpectCreditScreen();
  // Ticks the window was too late for are neither shown nor recorded.
  int64_t recorded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(user_->Home())) {
    recorded += entry.path().extension() == ".png";
  }
  ASSERT_GT(recorded, 0) << "nothing was recorded";
  const ShownTick match = MatchAny(RecordedRun::FromFiles(pattern, recorded), shown, 1, recorded);
  EXPECT_TRUE(match.tick) << "no picture the window showed was recorded; " << match.nearest;
}

TEST_F(WaylandTest, AFunctionKeyEndsIt) {
  Launch({});
  ASSERT_TRUE(child_->WaitForError("figure 1", StartTimeout))
      << child_->Errors() << child_->Terminal();
  Type("-k F1");
  ExpectCreditScreen();
}

// The compositor closing the window (as its close binding does) ends it too.
TEST_F(WaylandTest, ClosingTheWindowEndsThroughTheCreditScreen) {
  Launch({});
  ASSERT_NO_FATAL_FAILURE(ExpectPicture());
  std::vector<std::string> session = Session();
  const std::string socket = Capture("ls " + runtime_.string() + "/sway-ipc.*.sock");
  session.push_back("SWAYSOCK=" + socket.substr(0, socket.find('\n')));
  ASSERT_EQ(user_->Run(session, "swaymsg '[title=\"^vgaflow$\"] kill'"), 0);
  ExpectCreditScreen();
}

}  // namespace
