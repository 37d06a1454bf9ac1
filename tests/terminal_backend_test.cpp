// SPDX-License-Identifier: MIT
// The terminal backend as a user meets it: vgaflow in a real pseudo-terminal
// (a tmux pane), its screen read back with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ansi_screen.h"
#include "support/desktop_user.h"
#include "support/loopback_ssh.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/terminal_child.h"

namespace {

using testing_support::AnsiScreen;
using testing_support::IsBlack;
using testing_support::PixelBox;
using testing_support::ScreenColour;

constexpr auto PollPeriod = std::chrono::milliseconds(100);
// A key read between two cycles is taken and only Escape ends the run, so
// keys are sent again until one arrives while a figure is drawn.
constexpr auto KeyRepeat = std::chrono::milliseconds(1500);
// Generous, for a loaded machine; a passing run takes a second or two.
constexpr auto Patience = std::chrono::seconds(20);

struct ShellResult {
  int status = -1;
  std::string output;
};

ShellResult Shell(const std::string& command) {
  ShellResult result;
  std::FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, count);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// stty -a without the size, which a resize changes on purpose.
std::string Modes(const std::string& stty) {
  return std::regex_replace(stty, std::regex("rows [0-9]+; columns [0-9]+;"), "");
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(PollPeriod);
  }
  return done();
}

// A tmux server of its own, with one pane of the given size. Its socket is
// named after the test, so tests run in parallel, and numbered, since
// kill-server returns before the server is gone: a pane opened right after
// under the same name could reach the ending server and end with it. Given a
// file, tmux copies into it all that it reads of the pane's output, from the
// first byte.
class TmuxPane {
 public:
  TmuxPane(const std::string& name, int columns, int rows, const std::string& command,
           const std::filesystem::path& output = {})
      : tmux_("env -u TMUX tmux -L " + Quoted(name + "-" + std::to_string(opened_++)) +
              " -f /dev/null ") {
    const std::string copy =
        output.empty() ? "" : " \\; pipe-pane -O " + Quoted("cat > " + Quoted(output.string()));
    Shell(tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
          " " + Quoted(command) + copy);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  ~TmuxPane() { Shell(tmux_ + "kill-server 2>/dev/null"); }

  std::string Capture() const { return Shell(tmux_ + "capture-pane -p -e -N").output; }
  void SendKeys(const std::string& keys) const { Shell(tmux_ + "send-keys " + keys); }
  void Type(const std::string& text) const { Shell(tmux_ + "send-keys -l " + Quoted(text)); }
  // Types a line of text and Enter, as into a shell's prompt.
  void TypeLine(const std::string& text) const {
    Shell(tmux_ + "send-keys -l " + Quoted(text) + " \\; send-keys Enter");
  }
  // What tmux knows of the pane, such as #{alternate_on}.
  std::string Format(const std::string& format) const {
    std::string value = Shell(tmux_ + "display-message -p " + Quoted(format)).output;
    if (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  }
  void Resize(int columns, int rows) const {
    Shell(tmux_ + "set-option -g window-size manual \\; resize-window -x " +
          std::to_string(columns) + " -y " + std::to_string(rows));
  }

 private:
  static inline int opened_ = 0;
  std::string tmux_;
};

// The state letter of /proc/PID/stat ('T' when stopped), or 0 when it is gone.
char ProcessState(const std::string& pid) {
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '\0' : stat[name_end + 2];
}

bool SameColour(ScreenColour a, ScreenColour b) {
  return a == b || (IsBlack(a) && IsBlack(b));
}

// Whether a whole frame shows a figure: half blocks, and lit pixels mirrored
// about the upright centre line of the area they cover. Returns that area's
// width. Only left and right: a frame cut short for a slow terminal leaves
// the rows it did not reach as an earlier tick drew them, so the top and the
// bottom halves can be ticks apart, while a row is always drawn whole.
int MirroredFigureWidth(const AnsiScreen& screen) {
  const auto [left, right, top, bottom] = screen.LitPixels();
  if (screen.HalfBlockCells() < 20 || right - left < 8) {
    return 0;
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (!SameColour(screen.Pixel(x, y), screen.Pixel(left + right - x, y))) {
        return 0;
      }
    }
  }
  return right - left + 1;
}

AnsiScreen Parse(const std::string& capture, int columns, int rows) {
  AnsiScreen screen(columns, rows);
  screen.Feed(capture);
  return screen;
}

bool SamePicture(const AnsiScreen& a, const AnsiScreen& b) {
  for (int y = 0; y < a.Rows() * 2; ++y) {
    for (int x = 0; x < a.Columns(); ++x) {
      if (!SameColour(a.Pixel(x, y), b.Pixel(x, y))) {
        return false;
      }
    }
  }
  return true;
}

constexpr std::string_view BeginUpdate = "\x1b[?2026h";
constexpr std::string_view EndUpdate = "\x1b[?2026l";

// The program's output as tmux read it (the pane's output file), played on a
// model screen, whole frames apart from the rest.
class PaneOutput {
 public:
  PaneOutput(std::filesystem::path file, int columns, int rows)
      : file_(std::move(file)), to_last_frame_(columns, rows) {}

  // Takes what the file has gained.
  void Read() {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    const std::string more{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    read_ += more.size();
    rest_ += more;
    if (const size_t end = rest_.rfind(EndUpdate); end != std::string::npos) {
      to_last_frame_.Feed(std::string_view(rest_).substr(0, end + EndUpdate.size()));
      rest_.erase(0, end + EndUpdate.size());
      framed_ = true;
    }
  }
  // Whether nothing has been drawn since the end of the last whole frame.
  bool EndsWithAWholeFrame() const {
    return framed_ && rest_.find(BeginUpdate) == std::string::npos;
  }
  AnsiScreen All() const {
    AnsiScreen all = to_last_frame_;
    all.Feed(rest_);
    return all;
  }

 private:
  std::filesystem::path file_;
  AnsiScreen to_last_frame_;
  size_t read_ = 0;
  std::string rest_;
  bool framed_ = false;
};

struct Shown {
  AnsiScreen screen;
  bool whole_frame = false;
};

// What tmux shows of the program, which is stopped meanwhile, once it shows
// all it has read of it, and whether that ends with a whole frame.
Shown ShownOnceCaughtUp(const TmuxPane& pane, const std::string& pid, PaneOutput& output,
                        int columns, int rows) {
  Shell("kill -s STOP " + pid);
  Shown shown{AnsiScreen(columns, rows)};
  WaitUntil([&] {
    shown.screen = Parse(pane.Capture(), columns, rows);
    output.Read();
    const bool caught_up = SamePicture(shown.screen, output.All());
    shown.whole_frame = caught_up && output.EndsWithAWholeFrame();
    return caught_up;
  });
  Shell("kill -s CONT " + pid);
  return shown;
}

enum class Way { Keys, Signal };

struct WayOut {
  std::string name;
  int columns;
  int rows;
  bool direct_colour;
  Way way;
  std::string what;  // tmux key names, or the signal's name
  int expected_status;
  int resize_columns = 0;  // 0: no resize while running
  int resize_rows = 0;
};

constexpr int ExitOfSegv = 128 + 11;

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class TerminalBackendEndToEnd : public testing::TestWithParam<WayOut> {
 protected:
  // The pid that the run script wrote, or nothing when vgaflow did not start.
  std::string StartedPid() const {
    std::string pid;
    WaitUntil([&] {
      pid = ReadFile(work_ / "pid");
      return !pid.empty();
    });
    if (!pid.empty()) {
      pid.pop_back();
    }
    return pid;
  }

  // Presses a key until the script has written "after", once the display is
  // back after fg: the run ends with status 0, nothing on standard error, and
  // the terminal's modes as they were before it.
  void EndWithAKey(const TmuxPane& pane) const {
    ASSERT_TRUE(WaitUntil([&] {
      pane.SendKeys("x");
      return std::filesystem::exists(work_ / "after");
    })) << pane.Capture();
    EXPECT_EQ(std::stoi(ReadFile(work_ / "status")), 0);
    EXPECT_EQ(Modes(ReadFile(work_ / "before")), Modes(ReadFile(work_ / "after")));
    EXPECT_EQ(ReadFile(work_ / "stderr"), "");
  }

  const ScratchDirectory scratch_;
  const std::filesystem::path work_ = scratch_.Path();
};

// The script's shell has no job control, so the stops of ShownOnceCaughtUp stay
// unseen by it; it shares vgaflow's process group and so catches Ctrl+C and
// Ctrl+\ itself (a caught signal is back to its default in vgaflow) to stay
// and write the status.
TEST_P(TerminalBackendEndToEnd, ShowsTheFigureEndsAndGivesTheTerminalBack) {
  const WayOut& test = GetParam();
  const std::string script =
      "cd " + Quoted(work_.string()) + "\n" + "trap : INT QUIT\n" + "ulimit -c 0\n" +
      (test.direct_colour ? "export COLORTERM=truecolor\n" : "unset COLORTERM\n") +
      "stty -a > before\n"
      "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
      Quoted(VGAFLOW_BINARY) +
      " --backend=terminal 2> stderr\n"
      "echo $? > status\n"
      "stty -a > after.partial && mv after.partial after\n"
      "sleep 60\n";
  std::ofstream(work_ / "run.sh") << script;
  const std::string name = "vgaflow-test-" + std::to_string(getpid()) + "-" + test.name;
  const TmuxPane pane(name, test.columns, test.rows, "sh " + (work_ / "run.sh").string(),
                      work_ / "output");

  const std::string pid = StartedPid();
  ASSERT_FALSE(pid.empty()) << "vgaflow did not start";

  PaneOutput output(work_ / "output", test.columns, test.rows);
  ASSERT_TRUE(WaitUntil([&] {
    const Shown shown = ShownOnceCaughtUp(pane, pid, output, test.columns, test.rows);
    return shown.whole_frame && MirroredFigureWidth(shown.screen) > 0;
  })) << "no mirrored figure in half blocks; the screen was:\n"
      << pane.Capture();
  if (test.resize_columns > 0) {
    pane.Resize(test.resize_columns, test.resize_rows);
    // Only where the picture lies: a frame cut short leaves rows ticks apart,
    // so the top and the bottom need not be. The figure is centred on the new
    // screen, which the old one's centre is not; its extent is no sign, since
    // a figure may stay small for much of a cycle. The output played at the
    // new size shows the old frames too, until the new size's first clears.
    PaneOutput resized(work_ / "output", test.resize_columns, test.resize_rows);
    ASSERT_TRUE(WaitUntil([&] {
      const Shown shown =
          ShownOnceCaughtUp(pane, pid, resized, test.resize_columns, test.resize_rows);
      const PixelBox lit = shown.screen.LitPixels();
      return shown.whole_frame && lit.Width() > 2 && lit.Height() > 2 &&
             std::abs(lit.left + lit.right - (test.resize_columns - 1)) <= 2 &&
             std::abs(lit.top + lit.bottom - (2 * test.resize_rows - 1)) <= 2;
    })) << "the picture did not follow the resize; the screen was:\n"
        << pane.Capture();
  }

  const auto ended = [&] { return std::filesystem::exists(work_ / "after"); };
  if (test.way == Way::Keys) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
      pane.SendKeys(test.what);
      const auto next = std::chrono::steady_clock::now() + KeyRepeat;
      while (!ended() && std::chrono::steady_clock::now() < next) {
        std::this_thread::sleep_for(PollPeriod);
      }
    }
  } else {
    Shell("kill -s " + test.what + " " + pid);
  }
  ASSERT_TRUE(WaitUntil(ended)) << "vgaflow did not end; the screen was:\n" << pane.Capture();

  EXPECT_EQ(std::stoi(ReadFile(work_ / "status")), test.expected_status);
  EXPECT_EQ(Modes(ReadFile(work_ / "before")), Modes(ReadFile(work_ / "after")))
      << "the terminal modes were not given back";
  const int columns = test.resize_columns > 0 ? test.resize_columns : test.columns;
  const int rows = test.resize_rows > 0 ? test.resize_rows : test.rows;
  const AnsiScreen after = Parse(pane.Capture(), columns, rows);
  for (int row = 0; row < rows; ++row) {
    EXPECT_EQ(after.RowText(row).find("\u2580"), std::string::npos)
        << "half blocks left on the normal screen in row " << row;
  }
  if (test.expected_status != 0) {
    return;
  }
  EXPECT_EQ(ReadFile(work_ / "stderr"), "");

  // The credit screen: each run of text in its colour (ANSI 9 light red, 11
  // yellow, 12 light blue, 15 white), on black.
  struct Run {
    int row;
    int column;
    std::string text;
    uint32_t colour;
  };
  const std::string stars(71, '*');
  for (const Run& run :
       {Run{0, 25, "A f", 9}, Run{0, 28, "VOK", 11}, Run{0, 31, "ieware release", 9},
        Run{3, 0, "Ondrel V Kasmuth", 12}, Run{4, 0, "Morvale, QN", 12}, Run{6, 0, stars, 15}}) {
    EXPECT_EQ(after.RowText(run.row).substr(static_cast<size_t>(run.column), run.text.size()),
              run.text)
        << "row " << run.row;
    for (size_t i = 0; i < run.text.size(); ++i) {
      const auto& cell = after.At(run.column + static_cast<int>(i), run.row);
      ASSERT_EQ(cell.foreground, (ScreenColour{ScreenColour::Kind::Indexed, run.colour}))
          << "colour of '" << run.text << "' in row " << run.row;
      ASSERT_EQ(cell.background, (ScreenColour{ScreenColour::Kind::Indexed, 0}))
          << "background of '" << run.text << "' in row " << run.row;
    }
  }
  EXPECT_EQ(after.RowText(0).substr(0, 25), std::string(25, ' '));
  for (const int empty_row : {1, 2, 5, 7}) {
    EXPECT_EQ(after.RowText(empty_row), "") << "row " << empty_row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalBackendEndToEnd,
    testing::Values(WayOut{"KeyAt80x25", 80, 25, false, Way::Keys, "x", 0},
                    WayOut{"KeyAt200x60", 200, 60, true, Way::Keys, "x", 0},
                    WayOut{"Escape", 80, 25, true, Way::Keys, "Escape", 0},
                    WayOut{"CtrlC", 80, 25, false, Way::Keys, "C-c", 0},
                    WayOut{"CtrlBackslash", 80, 25, false, Way::Keys, "C-\\\\", 0},
                    WayOut{"CursorKey", 80, 25, false, Way::Keys, "Up", 0},
                    WayOut{"Sigint", 80, 25, false, Way::Signal, "INT", 0},
                    WayOut{"Sigterm", 80, 25, true, Way::Signal, "TERM", 0},
                    WayOut{"Sighup", 80, 25, false, Way::Signal, "HUP", 0},
                    WayOut{"Crash", 80, 25, true, Way::Signal, "SEGV", ExitOfSegv},
                    WayOut{"ResizeThenKey", 80, 25, true, Way::Keys, "x", 0, 200, 60}),
    [](const testing::TestParamInfo<WayOut>& info) { return info.param.name; });

// Text typed into the terminal reaches the program as code page 437 bytes:
// what the log names at each key read, once the figure brings the credits.
struct TypedText {
  std::string name;
  std::string text;     // UTF-8, as the terminal sends it
  std::string fetched;  // the log's line of every byte the program reads
};

void PrintTo(const TypedText& typed, std::ostream* out) {
  *out << typed.name;
}

class TerminalTypedText : public testing::TestWithParam<TypedText> {
 protected:
  const ScratchDirectory scratch_;
  const std::filesystem::path work_ = scratch_.Path();
};

TEST_P(TerminalTypedText, ReachesTheProgramInCodePage437) {
  const TypedText& typed = GetParam();
  std::ofstream(work_ / "run.sh") << "cd " << Quoted(work_.string()) << "\n"
                                  << Quoted(VGAFLOW_BINARY)
                                  << " --backend=terminal --verbose 2> log\n"
                                     "echo $? > status.partial && mv status.partial status\n"
                                     "sleep 60\n";
  const TmuxPane pane("vgaflow-test-" + std::to_string(getpid()) + "-" + typed.name, 80, 25,
                      "sh " + (work_ / "run.sh").string());
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(work_ / "log").find("figure 1") != std::string::npos;
  })) << pane.Capture();
  pane.Type(typed.text);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "status"); }))
      << "the typed text did not end the figure; the screen was:\n"
      << pane.Capture();
  EXPECT_EQ(std::stoi(ReadFile(work_ / "status")), 0);
  std::istringstream log(ReadFile(work_ / "log"));
  int reads = 0;
  for (std::string line; std::getline(log, line);) {
    if (const size_t at = line.find(" key "); at != std::string::npos) {
      EXPECT_EQ(line.substr(at + 1), typed.fetched) << line;
      ++reads;
    }
  }
  EXPECT_GT(reads, 0) << "the program read no key";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalTypedText,
    testing::Values(TypedText{"AccentedLetter", "\u00e9", "key 0x82"},
                    TypedText{"SharpS", "\u00df", "key 0xe1"},
                    TypedText{"OutsideTheCodePageGivesNothing", "\u20acx", "key 0x78"}),
    [](const testing::TestParamInfo<TypedText>& info) { return info.param.name; });

// --aspect reaches the terminal: where the picture's height is what limits
// it, the frame after the first figure drawn in square pixels (8:5) is wider
// than in the CRT's 4:3, by their proportions.
TEST(TerminalAspect, SquarePixelsDrawTheSameFrameWiderThanFourThree) {
  constexpr int Columns = 160;
  constexpr int Rows = 40;
  const auto lit = [&](const std::string& aspect) {
    const ScratchDirectory scratch;
    const std::filesystem::path& work = scratch.Path();
    std::ofstream(work / "run.sh")
        << "cd " << Quoted(work.string()) << "\n"
        << "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " << Quoted(VGAFLOW_BINARY)
        << " --backend=terminal --terminal=blocks --verbose"
           " --start-time=12:00:00.00 --aspect="
        << aspect << " 2> log\nsleep 60\n";
    const TmuxPane pane("vgaflow-test-" + std::to_string(getpid()) + "-aspect", Columns, Rows,
                        "sh " + (work / "run.sh").string(), work / "output");
    EXPECT_TRUE(WaitUntil([&] {
      return ReadFile(work / "log").find("figure 2") != std::string::npos;
    })) << pane.Capture();
    std::string pid = ReadFile(work / "pid");
    if (!pid.empty()) {
      pid.pop_back();
    }
    PaneOutput output(work / "output", Columns, Rows);
    return ShownOnceCaughtUp(pane, pid, output, Columns, Rows).screen.LitPixels();
  };
  const PixelBox four_three = lit("4:3");
  const PixelBox square = lit("1:1");
  // 8:5 against 4:3 at the same height: six fifths as wide.
  EXPECT_EQ(square.Height(), four_three.Height());
  EXPECT_NEAR(square.Width(), four_three.Width() * 6.0 / 5.0, 2.0)
      << "4:3 " << four_three.Width() << " wide, 1:1 " << square.Width();
}

// Ctrl+Z from a job-control shell: the terminal is the shell's again while the
// display is stopped, and the display's once more after fg.
TEST_F(TerminalBackendEndToEnd, StopGivesTheTerminalBackUntilContinued) {
  const std::string script = "cd " + Quoted(work_.string()) +
                             "\n"
                             "set -m\n"
                             "stty -a > before\n"
                             "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                             Quoted(VGAFLOW_BINARY) +
                             " --backend=terminal 2> stderr\n"
                             "stty -a > during.partial && mv during.partial during\n"
                             "fg > /dev/null\n"
                             "echo $? > status\n"
                             "stty -a > after.partial && mv after.partial after\n"
                             "sleep 60\n";
  std::ofstream(work_ / "run.sh") << script;
  const std::string name = "vgaflow-test-" + std::to_string(getpid()) + "-stop";
  const TmuxPane pane(name, 80, 25, "bash " + (work_ / "run.sh").string());

  const std::string pid = StartedPid();
  ASSERT_FALSE(pid.empty()) << "vgaflow did not start";
  // Without stopping the program to capture: the shell would take that stop
  // for the job's own.
  const auto figure_shown = [&] { return Parse(pane.Capture(), 80, 25).HalfBlockCells() > 20; };
  ASSERT_TRUE(WaitUntil(figure_shown)) << pane.Capture();

  Shell("kill -s TSTP " + pid);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "during"); }))
      << "vgaflow did not stop; the screen was:\n"
      << pane.Capture();
  EXPECT_EQ(Modes(ReadFile(work_ / "before")), Modes(ReadFile(work_ / "during")))
      << "the terminal stayed raw while the display was stopped";

  ASSERT_TRUE(WaitUntil(figure_shown)) << "no figure after fg; the screen was:\n" << pane.Capture();
  ASSERT_NO_FATAL_FAILURE(EndWithAKey(pane));
}

// Ctrl+Z typed at an interactive shell: the display stops, and while it is
// stopped the shell has its terminal modes, its normal screen and its cursor;
// fg brings the display back and a key ends it.
TEST_F(TerminalBackendEndToEnd, CtrlZAtAShellStopsUntilFg) {
  const std::string name = "vgaflow-test-" + std::to_string(getpid()) + "-ctrl-z";
  const TmuxPane pane(name, 80, 25, "env PS1='$ ' bash --norc --noprofile -i");
  pane.TypeLine("cd " + Quoted(work_.string()) +
                " && stty -a > before && sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                Quoted(VGAFLOW_BINARY) + " --backend=terminal 2> stderr");
  const std::string pid = StartedPid();
  ASSERT_FALSE(pid.empty()) << "vgaflow did not start; the screen was:\n" << pane.Capture();
  const auto figure_shown = [&] { return Parse(pane.Capture(), 80, 25).HalfBlockCells() > 20; };
  ASSERT_TRUE(WaitUntil(figure_shown)) << pane.Capture();

  pane.SendKeys("C-z");
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }))
      << "Ctrl+Z did not stop vgaflow (state " << ProcessState(pid) << "); the screen was:\n"
      << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1")
      << "the normal screen and the cursor were not given back";
  pane.TypeLine("stty -a > during.partial && mv during.partial during");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "during"); }))
      << pane.Capture();
  EXPECT_EQ(Modes(ReadFile(work_ / "before")), Modes(ReadFile(work_ / "during")));
  EXPECT_EQ(ProcessState(pid), 'T') << "vgaflow went on while stopped";

  pane.TypeLine(
      "fg > /dev/null; echo $? > status; stty -a > after.partial && mv after.partial after");
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) != 'T' && figure_shown(); }))
      << "no figure after fg; the screen was:\n"
      << pane.Capture();
  ASSERT_NO_FATAL_FAILURE(EndWithAKey(pane));
  EXPECT_NE(pane.Capture().find("Ondrel V Kasmuth"), std::string::npos) << pane.Capture();
}

// Ctrl+C is the terminal's interrupt at any moment: during the fade, where a
// key is only read once the fade is over, it ends the run at once through the
// credit screen. A faster rate brings the fade within a few seconds.
TEST_F(TerminalBackendEndToEnd, CtrlCDuringTheFadeEndsThroughTheCredits) {
  const std::string script = "cd " + Quoted(work_.string()) +
                             "\n"
                             "set -m\n"
                             "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                             Quoted(VGAFLOW_BINARY) +
                             " --backend=terminal --verbose --refresh=200 2> log\n"
                             "echo $? > status.partial && mv status.partial status\n"
                             "sleep 60\n";
  std::ofstream(work_ / "run.sh") << script;
  const std::string name = "vgaflow-test-" + std::to_string(getpid()) + "-ctrl-c-fade";
  const TmuxPane pane(name, 80, 25, "bash " + (work_ / "run.sh").string());
  ASSERT_FALSE(StartedPid().empty()) << "vgaflow did not start";

  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(work_ / "log").find(" fade\n") != std::string::npos;
  })) << ReadFile(work_ / "log");
  pane.SendKeys("C-c");
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work_ / "status"); }))
      << "vgaflow did not end; the screen was:\n"
      << pane.Capture();
  EXPECT_EQ(std::stoi(ReadFile(work_ / "status")), 0);
  const std::string log = ReadFile(work_ / "log");
  EXPECT_EQ(log.find(" cycle 2 "), std::string::npos) << "the run went on after the fade:\n" << log;
  EXPECT_NE(pane.Capture().find("Ondrel V Kasmuth"), std::string::npos) << pane.Capture();
}

// Environment variables set (or unset, without a value) for one scope.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    for (const auto& [name, value] : changes) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
      Set(name, value);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      Set(name, value);
    }
  }

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The colour forms that the SGR sequences in bytes use: "38;2" for a 24-bit
// foreground, "48;5" for a 256-colour background, and so on.
std::set<std::string> ColourForms(const std::string& bytes) {
  std::set<std::string> forms;
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto match = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
       match != std::sregex_iterator(); ++match) {
    std::vector<int> parameters;
    std::stringstream list((*match)[1].str());
    for (std::string number; std::getline(list, number, ';');) {
      parameters.push_back(number.empty() ? 0 : std::stoi(number));
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
      if ((parameters[i] == 38 || parameters[i] == 48) && i + 1 < parameters.size()) {
        forms.insert(std::to_string(parameters[i]) + ";" + std::to_string(parameters[i + 1]));
        i += parameters[i + 1] == 2 ? 4 : 2;
      }
    }
  }
  return forms;
}

struct ColourFormCase {
  const char* name;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::vector<std::string> options;
  bool direct;  // 38;2 and 48;2, else 38;5 and 48;5
};

void PrintTo(const ColourFormCase& value, std::ostream* out) {
  *out << value.name;
}

class TerminalColourForms : public testing::TestWithParam<ColourFormCase> {};

// What a real pty gets: the alternate screen and the picture's colours in the
// form COLORTERM says the terminal takes, and never the other form.
TEST_P(TerminalColourForms, ColourtermPicksTheColourSequences) {
  const ScopedEnvironment environment(GetParam().environment);
  std::vector<std::string> options = GetParam().options;
  // The terminal answers none of the questions asked at the start, which
  // wait about two seconds for answers: the run lasts longer.
  options.emplace_back("--frames=280");
  const ProgramResult result = RunVgaflowOnPty(options, 80, 25);
  EXPECT_EQ(result.exit_code, 0);
  const std::string& out = result.out;
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "the terminal was not drawn on";
  const std::set<std::string> expected = GetParam().direct ? std::set<std::string>{"38;2", "48;2"}
                                                           : std::set<std::string>{"38;5", "48;5"};
  EXPECT_EQ(ColourForms(out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, TerminalColourForms,
    testing::Values(
        ColourFormCase{"TrueColour", {{"COLORTERM", "truecolor"}}, {"--backend=terminal"}, true},
        ColourFormCase{
            "NoColourterm", {{"COLORTERM", std::nullopt}}, {"--backend=terminal"}, false},
        // Without a display, auto picks the terminal that standard output is.
        ColourFormCase{"AutoWithoutADisplay",
                       {{"COLORTERM", "truecolor"},
                        {"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"SDL_VIDEODRIVER", std::nullopt}},
                       {},
                       true}),
    [](const testing::TestParamInfo<ColourFormCase>& info) { return info.param.name; });

TEST(TerminalBackend, RefusesWhenStandardOutputIsNoTerminal) {
  const ShellResult result =
      Shell(Quoted(VGAFLOW_BINARY) + " --backend=terminal 2>&1 >/dev/null </dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "vgaflow: --backend=terminal: standard output is not a terminal\n");
}

}  // namespace

// The terminal as a link can make it: a pty of the test's own, which answers
// the status reports or not, stops being read, or tells any size.
namespace links {

constexpr auto ChildPatience = std::chrono::seconds(20);
// The longest an end may take, whatever the terminal does: a terminal that
// has stopped reading before its buffer is full looks like a slow one, whose
// answers are waited for up to two seconds, and the modes and the credits
// then get a short wait each.
constexpr auto QuitDeadline = std::chrono::seconds(3);
// What a pty holds for a reader that has stopped: more than a few frames' worth.
constexpr int StalledBytes = 4000;

// Whether the process has taken every signal sent to it: two signals sent
// before the first is taken would be one.
bool NoSignalPending(pid_t pid) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  for (const std::string field : {"SigPnd:", "ShdPnd:"}) {
    const size_t at = status.find(field);
    if (at == std::string::npos) {
      return true;
    }
    const std::string mask =
        status.substr(at + field.size(), status.find('\n', at) - at - field.size());
    if (mask.find_first_not_of("\t 0") != std::string::npos) {
      return false;
    }
  }
  return true;
}

bool Raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

std::vector<std::string> Command(std::vector<std::string> options,
                                 const std::string& drawing = "blocks") {
  options.insert(options.begin(), {VGAFLOW_BINARY, "--backend=terminal", "--terminal=" + drawing});
  return options;
}

// A pty whose other side answers nothing, as a plain program reading it: the
// frames still come, and a key ends the run through the credits.
TEST(TerminalWithoutAnswers, ShowsTheFigureAndEndsOnAKey) {
  TerminalChild child(Command({}), {"COLORTERM=truecolor"});
  ASSERT_TRUE(child.WaitForTerminal("\u2580", ChildPatience)) << child.Errors();
  child.Type("\x1b");
  EXPECT_EQ(child.WaitForExit(ChildPatience), 0) << child.Errors();
  EXPECT_NE(child.Terminal().find("Ondrel V Kasmuth"), std::string::npos);
  EXPECT_FALSE(Raw(child.Modes()));
}

// In a light theme the terminal's own background is white: after the credits,
// the rows below them and the prompt written next are in the terminal's own
// colours, not in the black the credits are shown on.
TEST(TerminalInALightTheme, TheScreenBelowTheCreditsIsTheTerminalsOwnAgain) {
  TerminalChild child(Command({}), {"COLORTERM=truecolor"});
  ASSERT_TRUE(child.WaitForTerminal("\u2580", ChildPatience)) << child.Errors();
  child.Type("x");
  EXPECT_EQ(child.WaitForExit(ChildPatience), 0) << child.Errors();
  AnsiScreen screen(80, 25);
  screen.Feed(child.Terminal());
  ASSERT_EQ(screen.RowText(3), "Ondrel V Kasmuth");
  EXPECT_EQ(screen.At(0, 3).background, (ScreenColour{ScreenColour::Kind::Indexed, 0}))
      << "the credits are on black";
  screen.Feed("$ ");
  EXPECT_EQ(screen.At(0, 8).glyph, "$") << "the prompt comes on the row after the credits";
  for (int row = 8; row < screen.Rows(); ++row) {
    for (int column = 0; column < screen.Columns(); ++column) {
      ASSERT_EQ(screen.At(column, row).background, ScreenColour{})
          << "the background at row " << row << ", column " << column;
      ASSERT_EQ(screen.At(column, row).foreground, ScreenColour{})
          << "the colour at row " << row << ", column " << column;
    }
  }
}

struct StallCase {
  std::string name;
  int signal_number;
  bool key_first;
  int signals;  // a second one ends the process by the signal
};

void PrintTo(const StallCase& test, std::ostream* out) {
  *out << test.name;
}

class StalledTerminal : public testing::TestWithParam<StallCase> {};

// The reader of the pty stops: the program writes nothing more that waits,
// and ends within the deadline on a quit signal, its terminal's modes given back.
TEST_P(StalledTerminal, EndsWithinTheDeadline) {
  const StallCase& test = GetParam();
  TerminalChild child(Command({}), {"COLORTERM=truecolor"}, 200, 60);
  child.AnswerStatusReports();
  ASSERT_TRUE(child.WaitForTerminal("\u2580", ChildPatience)) << child.Errors();
  ASSERT_TRUE(WaitUntil([&] { return child.Unread() >= StalledBytes; }))
      << "the pty did not fill up: " << child.Unread() << " bytes";
  if (test.key_first) {
    child.Type("\x1b");
  }
  const auto signalled = std::chrono::steady_clock::now();
  for (int i = 0; i < test.signals; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return NoSignalPending(child.Pid()); }));
    kill(child.Pid(), test.signal_number);
  }
  const std::optional<int> status = child.WaitForEndWithoutReading(ChildPatience);
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status.has_value()) << "still running with a stalled terminal";
  EXPECT_LE(took, QuitDeadline)
      << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  if (test.signals > 1) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == test.signal_number)
        << "a second signal did not end it at once (status " << *status << ")";
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  }
  EXPECT_FALSE(Raw(child.Modes())) << "the terminal was left raw";
}

INSTANTIATE_TEST_SUITE_P(Ends, StalledTerminal,
                         testing::Values(StallCase{"KeyThenSigterm", SIGTERM, true, 1},
                                         StallCase{"Sigterm", SIGTERM, false, 1},
                                         StallCase{"Sigint", SIGINT, false, 1},
                                         StallCase{"Sighup", SIGHUP, false, 1},
                                         StallCase{"SecondSigterm", SIGTERM, false, 2},
                                         StallCase{"SecondSigint", SIGINT, true, 2}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                           return info.param.name;
                         });

struct TerminalSize {
  int columns;
  int rows;
  std::string drawing = "blocks";  // as --terminal takes it
};

void PrintTo(const TerminalSize& size, std::ostream* out) {
  *out << size.columns << " x " << size.rows << " " << size.drawing;
}

class TerminalSizes : public testing::TestWithParam<TerminalSize> {};

// Whatever size the terminal tells, the picture takes no more memory than a
// small one, and the run shows its frames and ends through the credits.
TEST_P(TerminalSizes, DrawsInBoundedMemoryAndEnds) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's quarantine keeps up to 256 MiB of freed buffers.
  constexpr long MemoryBoundKib = 512 * 1024;
#else
  constexpr long MemoryBoundKib = 64 * 1024;
#endif
  const TerminalSize size = GetParam();
  // A pixel picture is large at this size: a few frames show it.
  const std::string frames = size.drawing == "blocks" ? "--frames=70" : "--frames=10";
  TerminalChild child(Command({frames}, size.drawing), {"COLORTERM=truecolor"}, size.columns,
                      size.rows);
  child.AnswerStatusReports();
  ASSERT_EQ(child.WaitForExit(ChildPatience), 0) << child.Errors();
  EXPECT_EQ(child.Errors(), "");
  EXPECT_NE(child.Terminal().find("\x1b[?2026l"), std::string::npos) << "no frame was shown";
  EXPECT_NE(child.Terminal().find("Ondrel V Kasmuth"), std::string::npos) << "no credits";
  EXPECT_LE(child.PeakResidentKib(), MemoryBoundKib);
  EXPECT_FALSE(Raw(child.Modes()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalSizes,
    testing::Values(TerminalSize{1, 1}, TerminalSize{2, 1}, TerminalSize{80, 25},
                    TerminalSize{10000, 10000}, TerminalSize{65535, 65535},
                    TerminalSize{65535, 65535, "sixel"}, TerminalSize{65535, 65535, "kitty"}),
    [](const testing::TestParamInfo<TerminalSize>& info) {
      const std::string drawing = info.param.drawing == "blocks" ? "" : info.param.drawing;
      return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) + drawing;
    });

struct GivenTerminalCase {
  std::string name;
  bool another_user;  // the pty is root's and the program runs as a user of the test's
  bool names_hidden;  // an empty /dev/pts over the real one: the pty has no name
};

void PrintTo(const GivenTerminalCase& test, std::ostream* out) {
  *out << test.name;
}

class GivenTerminal : public testing::TestWithParam<GivenTerminalCase> {};

// The file status flags of the shell's standard output, as the shell prints them.
std::string ShellFlags(const std::string& terminal, const std::string& label) {
  const std::regex flags(label + " flags:\\s*([0-7]+)");
  std::smatch match;
  return std::regex_search(terminal, match, flags) ? match[1].str() : "";
}

// The display draws on the terminal it was given, whoever owns it and whether
// or not it can be found by name, and gives it back as it was: modes, and the
// flags of the open file description that the shell shares.
TEST_P(GivenTerminal, DrawsOnItAndGivesItBackAsItWas) {
  const GivenTerminalCase& test = GetParam();
  if (geteuid() != 0 || (test.another_user && !DesktopUser::Available())) {
    GTEST_SKIP() << "needs root, runuser, useradd and userdel";
  }
  std::optional<DesktopUser> user;
  std::vector<std::string> program = {VGAFLOW_BINARY};
  if (test.another_user) {
    user.emplace();
    program = user->As({"TERM=xterm-256color", "COLORTERM=truecolor"}, {user->Binary()});
  }
  program.insert(program.end(), {"--backend=terminal", "--terminal=blocks", "--frames=20"});
  std::string run;
  for (const std::string& word : program) {
    run += " " + Quoted(word);
  }
  if (test.names_hidden) {
    run = " unshare --mount sh -c 'mount -t tmpfs none /dev/pts && exec \"$0\" \"$@\"'" + run;
  }
  const std::string script = "echo before flags: $(sed -n 's/^flags:\\s*//p' /proc/$$/fdinfo/1);" +
                             run +
                             "; echo exit $?; echo after flags: $(sed -n "
                             "'s/^flags:\\s*//p' /proc/$$/fdinfo/1)";
  TerminalChild child({"/bin/sh", "-c", script}, {"COLORTERM=truecolor"});
  child.AnswerStatusReports();
  ASSERT_TRUE(child.WaitForTerminal("after flags:", ChildPatience)) << child.Errors();
  ASSERT_EQ(child.WaitForExit(ChildPatience), 0) << child.Errors();
  EXPECT_EQ(child.Errors(), "");
  EXPECT_NE(child.Terminal().find("exit 0"), std::string::npos) << child.Terminal();
  // A loaded machine may show only the first frames, which hold no half block yet.
  EXPECT_NE(child.Terminal().find("\x1b[?2026h"), std::string::npos) << "no frame was shown";
  EXPECT_NE(child.Terminal().find("Ondrel V Kasmuth"), std::string::npos) << "no credits";
  const std::string before = ShellFlags(child.Terminal(), "before");
  ASSERT_FALSE(before.empty()) << child.Terminal();
  EXPECT_EQ(ShellFlags(child.Terminal(), "after"), before)
      << "the shell's standard output was given back with other flags";
  EXPECT_FALSE(Raw(child.Modes())) << "the terminal was left raw";
}

INSTANTIATE_TEST_SUITE_P(Owners, GivenTerminal,
                         testing::Values(GivenTerminalCase{"OwnUser", false, false},
                                         GivenTerminalCase{"AnotherUser", true, false},
                                         GivenTerminalCase{"NamesHidden", false, true},
                                         GivenTerminalCase{"AnotherUserNamesHidden", true, true}),
                         [](const testing::TestParamInfo<GivenTerminalCase>& info) {
                           return info.param.name;
                         });

enum class EarlyEnd { Frames, Key, Interrupt, InterruptTwice, Stop };

// Slower than the wait for the answers at start and than the wait for the
// first answer that paces the frames.
constexpr auto AnswerDelay = std::chrono::milliseconds(1500);
// Within the wait of a second quit signal, which ends the process at once.
constexpr auto AnswerDelayAtOnce = std::chrono::milliseconds(150);

struct SlowAnswerCase {
  std::string name;
  EarlyEnd end;
  std::chrono::milliseconds delay = AnswerDelay;
  std::string_view after = "\x1b[c";  // what the terminal shows first: the questions at start
};

void PrintTo(const SlowAnswerCase& test, std::ostream* out) {
  *out << test.name;
}

class SlowAnswers : public testing::TestWithParam<SlowAnswerCase> {};

// The first child of pid, or 0 while it has none.
pid_t FirstChild(pid_t pid) {
  const std::string task = std::to_string(pid);
  std::istringstream children(ReadFile("/proc/" + task + "/task/" + task + "/children"));
  pid_t child = 0;
  children >> child;
  return child;
}

// A terminal that answers only after a second and a half, and a run that ends
// or stops before it did: the answers to everything the display asked are
// taken in before the shell has the terminal again, so that the shell reads
// only what was typed at its prompt.
TEST_P(SlowAnswers, NeverReachTheShell) {
  const SlowAnswerCase& test = GetParam();
  const ScratchDirectory scratch;
  const std::string left = (scratch.Path() / "left").string();
  // The job's end or stop, then the shell's prompt: what it reads goes to
  // left. Job control takes the terminal from the shell's standard error. A
  // job that a Ctrl+C ends would end a shell that does not take the signal,
  // and one running a command string even then.
  const std::string script =
      "exec 3>&2 2>&1\ntrap : INT\nset -m\n\"$1\" --backend=terminal --terminal=auto" +
      std::string(test.end == EarlyEnd::Frames ? " --frames=3" : "") +
      " 2>&3\necho prompt\nIFS= read -r line\nprintf %s \"$line\" > " + Quoted(left + ".partial") +
      " && mv " + Quoted(left + ".partial") + " " + Quoted(left) +
      "\nkill -CONT %1 2>/dev/null\nkill -TERM %1 2>/dev/null\nwait\n";
  const std::string session = (scratch.Path() / "session.sh").string();
  std::ofstream(session) << script;
  TerminalChild child({"/bin/bash", session, VGAFLOW_BINARY}, {"COLORTERM=truecolor"});
  child.AnswerSlowly(test.delay);
  ASSERT_TRUE(child.WaitForTerminal(test.after, ChildPatience)) << child.Errors();
  if (test.end == EarlyEnd::Key) {
    child.Type("\x1b");
  } else if (test.end == EarlyEnd::Interrupt) {
    child.Type("\x03");
  } else if (test.end == EarlyEnd::InterruptTwice) {
    // The second once the first was taken: two at once would be one.
    const pid_t program = FirstChild(child.Pid());
    ASSERT_NE(program, 0) << "the shell started no job";
    child.Type("\x03");
    ASSERT_TRUE(WaitUntil([&] {
      child.ReadMore(PollPeriod);
      return NoSignalPending(program);
    })) << "the first Ctrl+C was never taken";
    child.Type("\x03");
  } else if (test.end == EarlyEnd::Stop) {
    child.Type("\x1a");
  }
  ASSERT_TRUE(child.WaitForTerminal("prompt\r\n", ChildPatience)) << child.Errors();
  while (child.AnswersPending()) {
    child.ReadMore(PollPeriod);
  }
  child.Type("typed\n");
  ASSERT_TRUE(WaitUntil([&] {
    child.ReadMore(PollPeriod);
    return std::filesystem::exists(left);
  })) << "the shell read no line";
  EXPECT_EQ(ReadFile(left), "typed") << "answers reached the shell";
  EXPECT_TRUE(child.WaitForExit(ChildPatience).has_value()) << child.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SlowAnswers,
    testing::Values(SlowAnswerCase{"ThreeFrames", EarlyEnd::Frames},
                    SlowAnswerCase{"KeyAtOnce", EarlyEnd::Key},
                    SlowAnswerCase{"CtrlCAtOnce", EarlyEnd::Interrupt},
                    SlowAnswerCase{"CtrlCTwiceAtOnce", EarlyEnd::InterruptTwice, AnswerDelayAtOnce},
                    SlowAnswerCase{"CtrlCTwiceAfterAFrame", EarlyEnd::InterruptTwice,
                                   AnswerDelayAtOnce, "\x1b[?2026l"},
                    SlowAnswerCase{"CtrlZAtOnce", EarlyEnd::Stop}),
    [](const testing::TestParamInfo<SlowAnswerCase>& info) { return info.param.name; });

struct ResizeCase {
  std::string name;
  std::string drawing;
  TerminalSize before;
  int pixel_width;  // told with the first size only
  int pixel_height;
  TerminalSize after;
};

void PrintTo(const ResizeCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalResizes : public testing::TestWithParam<ResizeCase> {};

// A cell size told once stays the cell size when a later size tells cells
// only, however large the two are together: the display goes on at the new
// size and ends through the credits (the undefined behaviour sanitizer ends
// the run on an overflow).
TEST_P(TerminalResizes, GoesOnAtTheNewSizeAndEnds) {
  const ResizeCase& test = GetParam();
  TerminalChild child(Command({}, test.drawing), {"COLORTERM=truecolor"}, test.before.columns,
                      test.before.rows, test.pixel_width, test.pixel_height);
  child.AnswerStatusReports();
  ASSERT_TRUE(child.WaitForTerminal("\x1b[?2026l", ChildPatience)) << child.Errors();
  const size_t resized_at = child.Terminal().size();
  child.Resize(test.after.columns, test.after.rows);
  const auto deadline = std::chrono::steady_clock::now() + ChildPatience;
  while (child.Terminal().find("\x1b[?2026l", resized_at) == std::string::npos && child.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    child.ReadMore(PollPeriod);
  }
  EXPECT_NE(child.Terminal().find("\x1b[?2026l", resized_at), std::string::npos)
      << "no frame after the resize: " << child.Errors();
  child.Type("\x1b");
  EXPECT_EQ(child.WaitForExit(ChildPatience), 0) << child.Errors();
  EXPECT_EQ(child.Errors(), "");
  EXPECT_NE(child.Terminal().find("Ondrel V Kasmuth"), std::string::npos) << "no credits";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalResizes,
    testing::Values(
        ResizeCase{"KittyHugeCellsThenManyCells", "kitty", {1, 1}, 65535, 65535, {65535, 65535}},
        ResizeCase{"SixelHugeCellsThenManyCells", "sixel", {1, 1}, 65535, 65535, {65535, 65535}},
        ResizeCase{"SixelWideCellsThenManyColumns", "sixel", {1, 1}, 60000, 300, {65535, 2}},
        ResizeCase{"AutoHugeCellsThenManyCells", "auto", {1, 1}, 65535, 65535, {65535, 65535}},
        ResizeCase{"KittySmallThenLarge", "kitty", {80, 25}, 800, 500, {300, 100}}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

struct LinkCase {
  std::string name;
  int bytes_per_second;  // of the output reaching the terminal
  bool direct_colour;
};

void PrintTo(const LinkCase& test, std::ostream* out) {
  *out << test.name;
}

class SlowSshLink : public testing::TestWithParam<LinkCase> {};

// vgaflow over a real SSH link, its output reaching the terminal (a tmux pane)
// at the given rate: the picture comes, a key brings the credit screen within
// a second, as no more than a frame waits on the link, and the terminal is the
// shell's again.
TEST_P(SlowSshLink, AKeyBringsTheCreditsWithinASecond) {
  if (!LoopbackSsh::Available()) {
    GTEST_SKIP() << "needs root, sshd and ssh";
  }
#if defined(__SANITIZE_ADDRESS__)
  // Drawing takes several times as long under the address sanitizer.
  constexpr auto KeyToCredits = std::chrono::seconds(2);
#else
  constexpr auto KeyToCredits = std::chrono::seconds(1);
#endif
  const LinkCase& test = GetParam();
  const LoopbackSsh ssh;
  const ScratchDirectory scratch;
  const std::filesystem::path& work = scratch.Path();
  const std::string remote = std::string(test.direct_colour ? "COLORTERM=truecolor " : "") +
                             Quoted(ssh.User().Binary()) + " --backend=terminal --terminal=blocks";
  std::ofstream(work / "run.sh") << "cd " << Quoted(work.string()) << "\n"
                                 << ssh.Client(remote) << " 2> ssh.log | pv -q -L "
                                 << test.bytes_per_second
                                 << " | tee received\n"
                                    "echo ${PIPESTATUS[0]} > status.partial && mv status.partial "
                                    "status\n"
                                    "sleep 60\n";
  const TmuxPane pane("vgaflow-test-" + std::to_string(getpid()) + "-" + test.name, 200, 60,
                      "bash " + (work / "run.sh").string());
  ASSERT_TRUE(WaitUntil([&] { return Parse(pane.Capture(), 200, 60).HalfBlockCells() > 20; }))
      << "no picture over the link; ssh said: " << ReadFile(work / "ssh.log")
      << "\nthe screen was:\n"
      << pane.Capture();
  // Long enough for frames to pile up on the link if they could.
  constexpr int RunSeconds = 3;
  ASSERT_TRUE(WaitUntil([&] {
    return std::filesystem::file_size(work / "received") >=
           static_cast<uintmax_t>(RunSeconds * test.bytes_per_second);
  })) << "the link carried only "
      << std::filesystem::file_size(work / "received") << " bytes";

  // The credits count as shown once their bytes have left the link for the
  // terminal: what came through is read as it comes, not through the pane.
  std::ifstream received(work / "received", std::ios::binary);
  received.seekg(0, std::ios::end);
  std::string arrived;
  const auto credits_arrived = [&] {
    char buffer[65536];
    while (received.read(buffer, sizeof buffer) || received.gcount() > 0) {
      arrived.append(buffer, static_cast<size_t>(received.gcount()));
    }
    received.clear();
    return arrived.find("Ondrel V Kasmuth") != std::string::npos;
  };
  const auto pressed = std::chrono::steady_clock::now();
  pane.SendKeys("Escape");
  while (!credits_arrived() && std::chrono::steady_clock::now() - pressed < Patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto took = std::chrono::steady_clock::now() - pressed;
  ASSERT_TRUE(credits_arrived()) << "no credits; the screen was:\n" << pane.Capture();
  EXPECT_LE(took, KeyToCredits)
      << "the credits took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
      << " ms";
  ASSERT_TRUE(WaitUntil([&] {
    return pane.Capture().find("Ondrel V Kasmuth") != std::string::npos;
  })) << "no credits on the screen:\n"
      << pane.Capture();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(work / "status"); }))
      << pane.Capture();
  EXPECT_EQ(ReadFile(work / "status"), "0\n") << ReadFile(work / "ssh.log");
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1")
      << "the alternate screen or the hidden cursor was left";
}

INSTANTIATE_TEST_SUITE_P(Rates, SlowSshLink,
                         testing::Values(LinkCase{"At50kBTrueColour", 50'000, true},
                                         LinkCase{"At50kB256Colours", 50'000, false},
                                         LinkCase{"At500kBTrueColour", 500'000, true}),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                           return info.param.name;
                         });

}  // namespace links
