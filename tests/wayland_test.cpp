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
#include <regex>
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
  Picture StoppedScreenshot() const {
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
    Picture shot = Screenshot();
    kill(child_->Pid(), SIGCONT);
    kill(program, SIGCONT);
    return shot;
  }

  // The whole output as grim reads it.
  Picture Screenshot() const {
    const std::filesystem::path path = user_->Home() / "screen.png";
    user_->Run(Session(), "grim " + path.string());
    Picture shot = ReadPng(path.string());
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
    const Picture shot = StoppedScreenshot();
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
  // Stopped wherever it was, the program has shown whole frames only: each
  // of a few pictures is one it recorded.
  const std::vector<Picture> shown =
      TakePictures([&] { return StoppedScreenshot(); }, PictureArea, 3,
                   [&] { return child_->Running(); }, StartTimeout);
  const pid_t program = ProgramPid();
  SCOPED_TRACE(std::string("states before the end: vgaflow ") + State(program) + ", runuser " +
               State(child_->Pid()));
  kill(program, SIGTERM);
  ExpectCreditScreen();
  // Every tick is recorded, however late the window was for it.
  int64_t recorded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(user_->Home())) {
    recorded += entry.path().extension() == ".png";
  }
  ASSERT_GT(recorded, 0) << "nothing was recorded";
  const ShownTick match = MatchEach(RecordedRun::FromFiles(pattern, recorded), shown, 1, recorded);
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

// foot, a Wayland terminal that draws sixel, run by sway over the whole
// output: vgaflow in it finds sixel with its registers and shows a frame of
// a headless run from the same start, pixel for pixel at the scale that fits
// (foot keeps its text area in the top left corner; sixel keeps the last
// text row and a band above it free), within what sixel's percent can say.
TEST_F(WaylandTest, FootShowsTheRecordedFramesPixelForPixel) {
  if (std::system("command -v foot >/dev/null") != 0) {
    GTEST_SKIP() << "foot is not installed (tools/deps.sh installs it)";
  }
  // A slow rate, so that the first figure (ticks 1 to 500) lasts long enough
  // for a sanitized build to draw frames at scale 3 and a screenshot to be
  // matched against them.
  constexpr std::string_view SameStart = "--start-time=12:00:00.00 --refresh=15";
  constexpr int64_t FirstFigureTicks = 500;
  const RecordedRun run({"--start-time=12:00:00.00", "--refresh=15"}, FirstFigureTicks);
  const std::filesystem::path home = user_->Home();
  const std::filesystem::path script = home / "run.sh";
  // The terminal answers a first question before vgaflow starts: one still
  // starting may take longer than vgaflow waits for its answers.
  std::ofstream(script.string()) << "cd " << home.string() << "\n"
                                 << "modes=$(stty -g)\n"
                                 << "stty -echo -icanon min 0 time 50\n"
                                 << "printf '\\033[c'\n"
                                 << "dd bs=256 count=1 of=/dev/null 2>/dev/null\n"
                                 << "stty \"$modes\"\n"
                                 << "sh -c 'echo $$ > pid; exec " << user_->Binary()
                                 << " --backend=terminal --verbose " << SameStart << "' 2> log\n"
                                 << "sleep 120\n";
  // A smaller output than the others' (foot fills it), so that a sanitized
  // build on two cores draws frames fast enough.
  constexpr int OutputWidth = 800;
  constexpr int OutputHeight = 600;
  std::vector<std::string> session = Session();
  const std::string socket = Capture("ls " + runtime_.string() + "/sway-ipc.*.sock");
  session.push_back("SWAYSOCK=" + socket.substr(0, socket.find('\n')));
  ASSERT_EQ(user_->Run(session, "swaymsg output '*' resolution 800x600"), 0);
  session.insert(session.end(), {"TMUX=", "STY="});
  const pid_t foot =
      user_->Start(session, {"foot", "-o", "pad=0x0", "sh", script.string()}, home / "foot.log");
  const auto log = [&] { return ReadFile(home / "log"); };
  const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
  while (log().find(" figure 1 ") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "vgaflow did not start in foot: " << ReadFile(home / "foot.log");
    std::this_thread::sleep_for(milliseconds(50));
  }
  const pid_t program = static_cast<pid_t>(std::stoi(ReadFile(home / "pid")));
  std::smatch found;
  const std::string started = log();
  ASSERT_TRUE(std::regex_search(
      started, found,
      std::regex(
          "0 0\\.000 terminal sixel .*registers=(\\d+) area=(\\d+)x(\\d+) cells=(\\d+)x(\\d+)")))
      << started;
  EXPECT_GE(std::stoi(found[1].str()), 256);
  const int cell_width = std::stoi(found[2].str()) / std::stoi(found[4].str());
  const int cell_height = std::stoi(found[3].str()) / std::stoi(found[5].str());
  // foot's window fills the output, so the text area is the whole cells of it.
  const int width = OutputWidth / cell_width * cell_width;
  const int height = OutputHeight / cell_height * cell_height - cell_height - 5;
  const int scale = std::min(width / 320, height / 240);
  const Area picture{(width - 320 * scale) / 2, (height - 240 * scale) / 2, 320 * scale,
                     240 * scale};
  const auto first_figure = [&] { return log().find(" figure 2 ") == std::string::npos; };
  const auto shoot = [&] {
    kill(program, SIGSTOP);
    const Picture shot = Screenshot();
    kill(program, SIGCONT);
    return NearestDacLevels(shot);
  };
  std::string nearest = "no picture with a figure under way";
  bool exact = false;
  while (!exact && std::chrono::steady_clock::now() < deadline + 3 * StartTimeout &&
         first_figure()) {
    Picture shot;
    const ShownTick shown =
        WaitForRecordedFrame([&] { return shot = shoot(); }, picture, run, 1, FirstFigureTicks,
                             ExactColours, first_figure, 3 * StartTimeout);
    if (!shown.tick) {
      nearest = shown.nearest;
      break;
    }
    exact = PictureOf(shot, picture) == Enlarged(WithFifthRowsTwice(run.Frame(*shown.tick)), scale);
    if (exact) {
      // Black all round in the text area; foot's margin beyond the last
      // whole cell is its own.
      const Picture text_area = PictureOf(shot, {0, 0, width, height + cell_height + 5});
      ExpectBlackBars(text_area, picture.x, picture.y, picture.width, picture.height);
    }
    nearest = "tick " + std::to_string(*shown.tick) + " matched collapsed only";
  }
  kill(foot, SIGTERM);
  waitpid(foot, nullptr, 0);
  EXPECT_TRUE(exact) << "no picture was a frame at scale " << scale << " at " << picture.x << ","
                     << picture.y << "; " << nearest << "\n"
                     << log();
}

}  // namespace
