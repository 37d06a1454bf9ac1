// SPDX-License-Identifier: MIT
// What the terminal backend finds when it asks the terminal what it draws:
// vgaflow on a pseudo-terminal whose other end is this test, answering as a
// given terminal would (or not at all), and the way chosen read from the log.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/terminal/terminal_abilities.h"
#include "support/terminal_child.h"

namespace {

using platform::ChooseDrawing;
using platform::ReadAnswers;
using platform::TerminalAbilities;
using platform::TerminalChoice;
using platform::TerminalDrawing;

constexpr auto Patience = std::chrono::seconds(20);

// The last question, which every terminal answers.
constexpr std::string_view AttributesQuery = "\x1b[c";
constexpr std::string_view EnterScreen = "\x1b[?1049h";

// Answers as the terminals send them.
constexpr std::string_view KittyGraphicsOk = "\x1b_Gi=31;OK\x1b\\";
constexpr std::string_view KittySharedOk = "\x1b_Gi=32;OK\x1b\\";
constexpr std::string_view KittyAttributes = "\x1b[?62;c";
constexpr std::string_view Vt340Attributes = "\x1b[?63;1;2;3;4;6;8;9;15;16;17;18;21;22;28;29c";
constexpr std::string_view PlainAttributes = "\x1b[?1;2c";
constexpr std::string_view Registers256 = "\x1b[?1;0;256S";
constexpr std::string_view Registers16 = "\x1b[?1;0;16S";
constexpr std::string_view Area800x600 = "\x1b[4;600;800t";

// The shared memory objects a process of that id made and left.
int SharedObjectsOf(pid_t pid) {
  int left = 0;
  const std::string prefix = "vgaflow-" + std::to_string(pid) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    left += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
  }
  return left;
}

struct Terminal {
  std::string name;
  std::string answers;  // sent once the last question has come; empty: none
  std::vector<std::string> options;
  std::vector<std::string> environment;
  std::string expected;  // the log's terminal line from the way on
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class TerminalDetection : public testing::TestWithParam<Terminal> {};

TEST_P(TerminalDetection, ChoosesTheWayTheAnswersAllow) {
  const Terminal& test = GetParam();
  std::vector<std::string> arguments = {VGAFLOW_BINARY, "--backend=terminal", "--verbose",
                                        "--frames=3", "--exit-screen=none"};
  arguments.insert(arguments.end(), test.options.begin(), test.options.end());
  // The test's own multiplexer, if any, is not the one under test.
  std::vector<std::string> environment = test.environment;
  environment.insert(environment.end(), {"TERM=xterm-256color", "TMUX=", "STY="});
  TerminalChild child(arguments, environment);

  const bool asks = test.expected.find("asked=yes") != std::string::npos;
  if (asks) {
    ASSERT_TRUE(child.WaitForTerminal(AttributesQuery, Patience)) << child.Errors();
    // Asked on the display's own screen, so that nothing shows where the user typed.
    const std::string& shown = child.Terminal();
    EXPECT_LT(shown.find(EnterScreen), shown.find("\x1b_G")) << "asked before the screen was taken";
    child.Type(test.answers);
  }
  ASSERT_TRUE(child.WaitForError(" terminal ", Patience)) << child.Errors();
  ASSERT_TRUE(child.WaitForError("\n0 0.000 divisor", Patience)) << child.Errors();
  std::smatch line;
  const std::string errors = child.Errors();
  ASSERT_TRUE(std::regex_search(errors, line, std::regex("0 0\\.000 terminal ([^\n]*)")));
  EXPECT_EQ(line[1].str(), test.expected);
  if (!asks) {
    EXPECT_EQ(child.Terminal().find("\x1b_G"), std::string::npos) << "asked all the same";
  }
  EXPECT_EQ(child.WaitForExit(Patience), 0) << child.Errors();
  EXPECT_EQ(SharedObjectsOf(child.Pid()), 0) << "the question's pixel is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalDetection,
    testing::Values(
        Terminal{
            "KittyAnswers",
            std::string(KittyGraphicsOk) + std::string(Area800x600) + std::string(KittyAttributes),
            {},
            {},
            "kitty asked=yes answered=yes kitty=yes sixel=no registers=0 area=800x600 "
            "cells=80x25 multiplexer=no"},
        Terminal{"KittyOnThisMachine",
                 std::string(KittyGraphicsOk) + std::string(KittySharedOk) +
                     std::string(Area800x600) + std::string(KittyAttributes),
                 {},
                 {},
                 "kitty asked=yes answered=yes kitty=shared sixel=no registers=0 area=800x600 "
                 "cells=80x25 multiplexer=no"},
        Terminal{
            "SixelWith256Registers",
            std::string(Registers256) + std::string(Area800x600) + std::string(Vt340Attributes),
            {},
            {},
            "sixel asked=yes answered=yes kitty=no sixel=yes registers=256 area=800x600 "
            "cells=80x25 multiplexer=no"},
        Terminal{"SixelWith16Registers",
                 std::string(Registers16) + std::string(Area800x600) + std::string(Vt340Attributes),
                 {},
                 {},
                 "blocks asked=yes answered=yes kitty=no sixel=yes registers=16 area=800x600 "
                 "cells=80x25 multiplexer=no"},
        Terminal{"TextOnly",
                 std::string(PlainAttributes),
                 {},
                 {},
                 "blocks asked=yes answered=yes kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=no"},
        Terminal{"NoAnswerWithinTheWait",
                 "",
                 {},
                 {},
                 "blocks asked=yes answered=no kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=no"},
        Terminal{"KittyAnswerAfterTheAttributesIsLate",
                 std::string(KittyAttributes) + std::string(KittyGraphicsOk),
                 {},
                 {},
                 "blocks asked=yes answered=yes kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=no"},
        Terminal{"InsideTmux",
                 "",
                 {},
                 {"TMUX=/tmp/tmux-0/default,1,0"},
                 "blocks asked=no answered=no kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=yes"},
        Terminal{"InsideScreen",
                 "",
                 {},
                 {"TERM=screen-256color"},
                 "blocks asked=no answered=no kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=yes"},
        Terminal{"ForcedBlocksInKitty",
                 "",
                 {"--terminal=blocks"},
                 {},
                 "blocks asked=no answered=no kitty=no sixel=no registers=0 area=0x0 "
                 "cells=80x25 multiplexer=no"},
        Terminal{"ForcedSixelWithoutAnswers",
                 "",
                 {"--terminal=sixel"},
                 {},
                 "sixel asked=yes answered=no kitty=no sixel=no registers=0 area=800x500 "
                 "cells=80x25 multiplexer=no"},
        Terminal{
            "ForcedKittyInASixelTerminal",
            std::string(Registers256) + std::string(Area800x600) + std::string(Vt340Attributes),
            {"--terminal=kitty"},
            {},
            "kitty asked=yes answered=yes kitty=no sixel=yes registers=256 area=800x600 "
            "cells=80x25 multiplexer=no"}),
    [](const testing::TestParamInfo<Terminal>& info) { return info.param.name; });

// The answers split and mixed with keys, as a slow link delivers them.
TEST(TerminalAnswers, AreFoundAmongKeysAndInAnyOrderOfTheirOwn) {
  const TerminalAbilities abilities =
      ReadAnswers("x\x1b[A" + std::string(Area800x600) + "\x1b_Gi=31;OK\x1b\\q" +
                  std::string(Registers256) + std::string(Vt340Attributes));
  EXPECT_TRUE(abilities.answered);
  EXPECT_TRUE(abilities.kitty);
  EXPECT_TRUE(abilities.sixel);
  EXPECT_EQ(abilities.colour_registers, 256);
  EXPECT_EQ(abilities.pixel_width, 800);
  EXPECT_EQ(abilities.pixel_height, 600);
}

TEST(TerminalAnswers, TellTheSixelDisplayMode) {
  EXPECT_TRUE(ReadAnswers("\x1b[?80;1$y\x1b[?62;4c").sixel_display_mode);
  EXPECT_TRUE(ReadAnswers("\x1b[?80;3$y\x1b[?62;4c").sixel_display_mode) << "set for good";
  EXPECT_FALSE(ReadAnswers("\x1b[?80;2$y\x1b[?62;4c").sixel_display_mode);
  EXPECT_FALSE(ReadAnswers("\x1b[?80;0$y\x1b[?62;4c").sixel_display_mode) << "not known";
  EXPECT_FALSE(ReadAnswers("\x1b[?81;1$y\x1b[?62;4c").sixel_display_mode) << "another mode";
  const TerminalAbilities among_keys = ReadAnswers("a\x1b[?80;1$yb\x1b[?62;4c");
  EXPECT_TRUE(among_keys.sixel_display_mode);
  EXPECT_TRUE(among_keys.answered);
  EXPECT_TRUE(among_keys.sixel);
}

TEST(TerminalAnswers, AFailedOrForeignAnswerTellsNothing) {
  const TerminalAbilities abilities = ReadAnswers(
      "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b_Gi=9;OK\x1b\\\x1b[?1;3;0S"
      "\x1b[?62;14;44c");
  EXPECT_TRUE(abilities.answered);
  EXPECT_FALSE(abilities.kitty);
  EXPECT_FALSE(abilities.sixel) << "44 is not 4";
  EXPECT_EQ(abilities.colour_registers, 0);
}

TEST(TerminalAnswers, KittyComesFirstThenExactSixel) {
  TerminalAbilities both;
  both.kitty = true;
  both.sixel = true;
  both.colour_registers = 256;
  EXPECT_EQ(ChooseDrawing(TerminalChoice::Auto, both, false), TerminalDrawing::Kitty);
  both.kitty = false;
  EXPECT_EQ(ChooseDrawing(TerminalChoice::Auto, both, false), TerminalDrawing::Sixel);
  both.colour_registers = 255;
  EXPECT_EQ(ChooseDrawing(TerminalChoice::Auto, both, false), TerminalDrawing::Blocks);
  both.colour_registers = 1024;
  EXPECT_EQ(ChooseDrawing(TerminalChoice::Auto, both, false), TerminalDrawing::Sixel);
  EXPECT_EQ(ChooseDrawing(TerminalChoice::Auto, both, true), TerminalDrawing::Blocks);
}

}  // namespace

namespace {

enum class End { FrameLimit, Terminate, Crash };

struct WayOut {
  std::string name;
  std::string drawing;
  End end;
  std::string removal;  // what takes the picture away before the screen is left
  std::string answers = std::string(Area800x600) + std::string(Vt340Attributes);
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class PictureRemoval : public testing::TestWithParam<WayOut> {};

// Answers the status reports the display asks for after each frame, as a
// terminal does, until done() holds or the program has ended; false when
// neither happened within Patience.
bool AnswerReportsUntil(TerminalChild& child, const std::function<bool()>& done) {
  constexpr std::string_view Report = "\x1b[5n";
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (std::chrono::steady_clock::now() < deadline) {
    child.ReadMore(std::chrono::milliseconds(20));
    size_t asked = 0;
    for (size_t at = child.Terminal().find(Report); at != std::string::npos;
         at = child.Terminal().find(Report, at + 1)) {
      ++asked;
    }
    for (; answered < asked; ++answered) {
      child.Type("\x1b[0n");
    }
    if (done() || !child.Running()) {
      return true;
    }
  }
  return false;
}

// Whichever way the run ends, the last picture is taken away before the
// terminal's screen is given back.
TEST_P(PictureRemoval, TakesThePictureAwayOnEveryWayOut) {
  const WayOut& test = GetParam();
  std::vector<std::string> arguments = {VGAFLOW_BINARY, "--backend=terminal", "--verbose",
                                        "--exit-screen=none", "--terminal=" + test.drawing};
  if (test.end == End::FrameLimit) {
    arguments.push_back("--frames=40");
  }
  TerminalChild child(arguments, {"TERM=xterm-256color", "TMUX=", "STY="});
  ASSERT_TRUE(child.WaitForTerminal(AttributesQuery, Patience)) << child.Errors();
  child.Type(test.answers);
  const std::string_view image = test.drawing == "kitty" ? "\x1b_Ga=T" : "\x1bP";
  ASSERT_TRUE(
      AnswerReportsUntil(child, [&] { return child.Terminal().find(image) != std::string::npos; }));
  ASSERT_NE(child.Terminal().find(image), std::string::npos) << "no picture was drawn";
  if (test.end == End::Terminate) {
    kill(child.Pid(), SIGTERM);
  } else if (test.end == End::Crash) {
    kill(child.Pid(), SIGSEGV);
  }
  AnswerReportsUntil(child, [] { return false; });
  child.WaitForExit(Patience);
  const std::string& shown = child.Terminal();
  const size_t picture = shown.rfind(image);
  const size_t left = shown.rfind("\x1b[?1049l");
  ASSERT_NE(picture, std::string::npos) << "no picture was drawn";
  ASSERT_NE(left, std::string::npos) << "the screen was not given back";
  const size_t removal = shown.find(test.removal, picture);
  EXPECT_LT(removal, left) << "the picture was not taken away before the screen was left";
  EXPECT_EQ(SharedObjectsOf(child.Pid()), 0) << "pictures no terminal read are left behind";
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, PictureRemoval,
    testing::Values(
        WayOut{"KittyAtTheFrameLimit", "kitty", End::FrameLimit, "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\"},
        WayOut{"KittyTerminated", "kitty", End::Terminate, "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\"},
        WayOut{"KittyCrashed", "kitty", End::Crash, "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\"},
        // A terminal that takes shared memory but reads none of it.
        WayOut{"KittySharedTerminated", "kitty", End::Terminate, "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\",
               std::string(KittyGraphicsOk) + std::string(KittySharedOk) +
                   std::string(Area800x600) + std::string(KittyAttributes)},
        WayOut{"KittySharedCrashed", "kitty", End::Crash, "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\",
               std::string(KittyGraphicsOk) + std::string(KittySharedOk) +
                   std::string(Area800x600) + std::string(KittyAttributes)},
        WayOut{"SixelAtTheFrameLimit", "sixel", End::FrameLimit,
               "\x1b[0;40m\x1b[48;2;0;0;0m\x1b[2J"},
        WayOut{"SixelTerminated", "sixel", End::Terminate, "\x1b[0;40m\x1b[48;2;0;0;0m\x1b[2J"}),
    [](const testing::TestParamInfo<WayOut>& info) { return info.param.name; });

}  // namespace

namespace {

// Ctrl+Z gives the terminal back, and on continuing the whole picture is
// drawn anew on a cleared screen, whatever the shell left on it. Here nobody
// could continue a stopped display (its process group is orphaned), so the
// system discards the stop and it goes straight on.
TEST(PixelPictureAfterAStop, IsDrawnWholeAgain) {
  for (const std::string drawing : {"kitty", "sixel"}) {
    SCOPED_TRACE(drawing);
    TerminalChild child({VGAFLOW_BINARY, "--backend=terminal", "--exit-screen=none",
                         "--terminal=" + drawing, "--scheme=3"},
                        {"TERM=xterm-256color", "TMUX=", "STY="});
    ASSERT_TRUE(child.WaitForTerminal(AttributesQuery, Patience));
    child.Type(std::string(Area800x600) + std::string(Vt340Attributes));
    // kitty is sent the whole picture (a=T) only to show it anew; every other
    // frame edits it (a=f). In cells of 10 x 24 a sixel image starts at the top
    // of the cell row above the picture's top (45, with the last row and a band
    // kept free), 21 rows higher.
    const std::string whole =
        drawing == "kitty" ? "\x1b_Ga=T,i=7013,f=100,q=2,C=1," : "\x1bP0;1;0q\"1;1;640;501";
    ASSERT_TRUE(AnswerReportsUntil(
        child, [&] { return child.Terminal().find(whole) != std::string::npos; }));
    ASSERT_NE(child.Terminal().find(whole), std::string::npos) << "no whole picture at first";
    const size_t before = child.Terminal().size();
    kill(child.Pid(), SIGTSTP);
    const auto again = [&] {
      const std::string& shown = child.Terminal();
      const size_t left = shown.find("\x1b[?1049l", before);
      const size_t back = left == std::string::npos ? left : shown.find("\x1b[?1049h", left);
      const size_t cleared = back == std::string::npos ? back : shown.find("\x1b[2J", back);
      return cleared != std::string::npos && shown.find(whole, cleared) != std::string::npos;
    };
    ASSERT_TRUE(AnswerReportsUntil(child, again));
    EXPECT_TRUE(again()) << "the picture was not drawn whole after the stop";
    kill(child.Pid(), SIGTERM);
    AnswerReportsUntil(child, [] { return false; });
    EXPECT_EQ(child.WaitForExit(Patience), 0);
  }
}

}  // namespace
