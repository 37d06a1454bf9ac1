// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "palette/palette.h"
#include "support/png_decode.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Runs the whole program, chiefly with its headless backend, and judges it by its exit code, its
// standard output, its log on standard error and the PNG files it records. The picture tests
// record into scratch directories with a fixed start time, so that the random draws repeat, then
// decode chosen frames through FrameName. Some check the content directly, some compare
// fingerprints with stored ones, and others compare two runs with each other. The last part covers
// refused options, help and version texts, and the requests that Windows turns down.
constexpr int TicksPerCycle = RetracesPerCycle;

// The name must follow the same f%05d.png pattern that the tests pass to --record, with frames
// counted from 1: frame 7 is f00007.png.
std::string FrameName(const fs::path& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "f%05d.png", frame);
  return (dir / name).string();
}

// FNV-1a over a frame's indices and colours: a short, stable fingerprint.
uint64_t Fingerprint(const DecodedPng& png) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // The XOR comes before the multiplication, which wraps modulo 2^64 as unsigned arithmetic does.
  // Swapping the two, or changing either constant, would make every stored golden value stale.
  const auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
  for (uint8_t index : png.indices) {
    mix(index);
  }
  // The palette is mixed in after the indices, so a change of colour alone also changes the
  // fingerprint. The hash depends on this order.
  for (const auto& rgb : png.palette) {
    for (uint8_t level : rgb) {
      mix(level);
    }
  }
  return hash;
}

// The mirror positions are fixed for a picture of 320 by 200: column 0 pairs with 319, and row 10
// with 189. A failed ASSERT returns from this helper at the first bad pixel, but the calling test
// goes on.
void ExpectFourFoldSymmetry(const DecodedPng& png, int frame) {
  for (int row = 0; row < png.height; ++row) {
    for (int column = 0; column < png.width; ++column) {
      const uint8_t pixel = png.At(column, row);
      ASSERT_EQ(pixel, png.At(319 - column, row)) << "frame " << frame;
      ASSERT_EQ(pixel, png.At(column, 199 - row)) << "frame " << frame;
    }
  }
}

class HeadlessRunTest : public testing::Test {
 protected:
  // Records one cycle as numbered files in dir, and asks for the verbose log that the first test
  // reads from standard error. The divisor is passed as a bare argument after the options.
  ProgramResult Record(const fs::path& dir, const std::string& start, const std::string& divisor) {
    return RunVgaflow({"--backend=headless", "--start-time=" + start, "--cycles=1", "--verbose",
                       "--record=" + (dir / "f%05d.png").string(), divisor});
  }
};

TEST_F(HeadlessRunTest, OneCycleGivesEveryFrameTheLogAndTheCredits) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.Path();
  const ProgramResult result = Record(dir, "12:00:00.00", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;

  std::istringstream log(result.err);
  std::vector<std::string> frames_and_events;
  // Only the first three words of a line are kept, so the comparison fixes when each event happens
  // and not the drawn values that follow, such as the scheme of a cycle.
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    std::string frame, seconds, event;
    fields >> frame >> seconds >> event;
    frames_and_events.push_back(frame + " " + seconds + " " + event);
  }
  // The seconds follow from the VGA rate of about 70.086 frames a second: 501 / 70.086 is 7.148
  // and 1002 / 70.086 is 14.297. Each figure thus lasts 501 frames before the next event.
  EXPECT_EQ(frames_and_events,
            (std::vector<std::string>{"0 0.000 divisor", "0 0.000 cycle", "0 0.000 figure",
                                      "501 7.148 figure", "1002 14.297 fade"}));
  EXPECT_NE(result.out.find("                         A fVOKieware release\n\n\nOndrel V Kasmuth\n"
                            "Morvale, QN\n\n" +
                            std::string(71, '*') + "\n\n"),
            std::string::npos)
      << result.out;

  // Finding the last expected file and not the one after it pins the length of the recording
  // without listing the directory.
  EXPECT_TRUE(fs::exists(FrameName(dir, TicksPerCycle)));
  EXPECT_FALSE(fs::exists(FrameName(dir, TicksPerCycle + 1)));
  // The chosen frames include both sides of the change of figure at 501 and the start of the fade
  // at 1002. The size is asserted before the symmetry check, which relies on it.
  for (int frame : {1, 2, 250, 501, 502, 800, 1002, 1100, TicksPerCycle}) {
    const auto png = DecodeIndexedPng(FrameName(dir, frame));
    ASSERT_TRUE(png) << "frame " << frame << " is not an indexed PNG";
    ASSERT_EQ(png->width, 320);
    ASSERT_EQ(png->height, 200);
    ASSERT_EQ(png->palette.size(), 256u);
    ExpectFourFoldSymmetry(*png, frame);
  }
  // The last frame is the faded picture: it shows the screen before the
  // fade's last transfer, so entry 1 is the one colour left.
  const auto last = DecodeIndexedPng(FrameName(dir, TicksPerCycle));
  ASSERT_TRUE(last);
  // The loop above has already required 256 entries of this same frame, so the indices stay in
  // range.
  for (size_t i = 2; i < 256; ++i) {
    EXPECT_EQ(last->palette[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
  }
}

// Two separate runs must agree in the files themselves, not just in the decoded pictures, so
// nothing that varies between runs may reach the draws or the PNG encoding.
TEST_F(HeadlessRunTest, TheSameStartGivesTheSameFilesByteForByte) {
  const ScratchDirectory first_scratch;
  const ScratchDirectory second_scratch;
  const fs::path& first = first_scratch.Path();
  const fs::path& second = second_scratch.Path();
  ASSERT_EQ(Record(first, "07:30:15.42", "3").exit_code, 0);
  ASSERT_EQ(Record(second, "07:30:15.42", "3").exit_code, 0);
  for (int frame = 1; frame <= TicksPerCycle; ++frame) {
    ASSERT_EQ(ReadFile(FrameName(first, frame)), ReadFile(FrameName(second, frame)))
        << "frame " << frame;
  }
}

// Fingerprints of chosen frames, kept in tests/data: any change to the
// figures, the palette, the line drawer or the random source shows here.
// VGAFLOW_UPDATE_GOLDEN=1 rewrites them; a mismatch leaves the actual values
// beside the test binary.
class GoldenFramesTest : public HeadlessRunTest,
                         public testing::WithParamInterface<std::pair<std::string, std::string>> {};

// Builds one line of text per chosen frame, its number and its fingerprint, and compares the whole
// text with the golden file for this start and divisor.
TEST_P(GoldenFramesTest, MatchTheRecordedFingerprints) {
  const auto& [start, divisor] = GetParam();
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.Path();
  ASSERT_EQ(Record(dir, start, divisor).exit_code, 0);
  std::ostringstream actual;
  for (int frame : {1, 2, 3, 251, 501, 502, 750, 1002, 1003, 1130, TicksPerCycle}) {
    const auto png = DecodeIndexedPng(FrameName(dir, frame));
    ASSERT_TRUE(png) << "frame " << frame;
    // std::hex stays in force on the stream, so std::dec must follow the fingerprint; without it
    // the next frame number, 251, would be written as fb.
    actual << frame << " " << std::hex << Fingerprint(*png) << std::dec << "\n";
  }
  std::string name = "headless-" + start + "-divisor" + divisor + ".golden";
  std::replace(name.begin(), name.end(), ':', '.');
  const fs::path golden = fs::path(VGAFLOW_TEST_DATA) / name;
  // Only the presence of the variable counts, not its value. The temporary stream is closed at the
  // end of its statement, so the read below sees the new file and the comparison is made against
  // it.
  if (std::getenv("VGAFLOW_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden) << actual.str();
  }
  const std::string expected = ReadFile(golden);
  if (expected != actual.str()) {
    std::ofstream(name + ".actual") << actual.str();
  }
  EXPECT_EQ(expected, actual.str()) << "actual fingerprints left in " << name << ".actual";
}

// Each pair has a golden file named after it, so a new or changed pair needs its file written
// before the test can pass.
INSTANTIATE_TEST_SUITE_P(StartsAndDivisors, GoldenFramesTest,
                         testing::Values(std::pair<std::string, std::string>{"12:00:00.00", "2"},
                                         std::pair<std::string, std::string>{"23:59:59.99", "256"},
                                         std::pair<std::string, std::string>{"00:00:00.00", "1"}),
                         [](const auto& info) {
                           std::string name =
                               "From" + info.param.first + "Divisor" + info.param.second;
                           // GoogleTest takes only letters, digits and underscores in parameter
                           // names, so the punctuation of the time is removed: the first pair
                           // becomes From12000000Divisor2.
                           std::erase_if(name, [](char c) { return c == ':' || c == '.'; });
                           return name;
                         });

// Ten frames end the run long before its first cycle is over, and the credits must still be
// printed.
TEST(HeadlessRun, FrameLimitEndsThroughTheExitScreen) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.Path();
  const ProgramResult result =
      RunVgaflow({"--backend=headless", "--frames=10", "--record=" + (dir / "f%05d.png").string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(FrameName(dir, 10)));
  EXPECT_FALSE(fs::exists(FrameName(dir, 11)));
  EXPECT_NE(result.out.find("Ondrel V Kasmuth"), std::string::npos);
}

// A record name without a number conversion keeps a single picture. Counting the directory entries
// also catches a temporary file left behind.
TEST(HeadlessRun, LastFrameFormWritesOneFile) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.Path();
  const ProgramResult result =
      RunVgaflow({"--backend=headless", "--frames=600", "--record=" + (dir / "last.png").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  const auto png = DecodeIndexedPng((dir / "last.png").string());
  ASSERT_TRUE(png);
  ExpectFourFoldSymmetry(*png, 600);
}

TEST(HeadlessRun, CreditsGoToTheTerminalInTheirColours) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test at run time, but the code after it is still compiled on
  // Windows, so what it calls must be declared there too.
  GTEST_SKIP() << "run on a pseudo-terminal, which the tests have on Linux";
#endif
  const ProgramResult result = RunVgaflowOnPty({"--backend=headless", "--frames=5"}, 80, 25);
  EXPECT_EQ(result.exit_code, 0);
  const std::string red = "\x1b[0;91;40m";
  // The match includes each colour code: bright red, bright yellow for VOK, red again, bright blue
  // and bright white, all on black. Blue is sent at the start of both name lines although the
  // colour has not changed, so leaving out the repeat would fail the test.
  const std::string expected = red + "                         A f" + "\x1b[0;93;40mVOK" + red +
                               "ieware release\r\n\r\n\r\n\x1b[0;94;40mOndrel V Kasmuth\r\n" +
                               "\x1b[0;94;40mMorvale, QN\r\n\r\n\x1b[0;97;40m" +
                               std::string(71, '*') + "\r\n\r\n";
  // (The terminal turns each line end into \r\n.)
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\x1b[2J\x1b[H"), std::string::npos) << "the screen is cleared first";
  // Nothing may be written after this sequence, since ends_with looks at the very end of the
  // output.
  EXPECT_TRUE(result.out.ends_with("\x1b[0m\x1b[J"))
      << "the terminal's own colours come back, and the screen below is cleared in them";
}

// One refused command line. The text is compared as a prefix, so the rest of the message may be
// reworded freely.
struct UsageCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string first_words;  // of the one line on standard error
};

TEST(HeadlessRun, BadOptionsAreOneLineAndExitCodeTwo) {
  // Code 2 stands for options refused as given. The last case has valid options and fails only
  // when the file cannot be written, which gives 1; its message names f001.png because the pattern
  // is filled in with the first frame.
  const std::vector<UsageCase> cases = {
      {{"--bogus"}, 2, "vgaflow: --bogus: unknown option"},
      {{"--backend=foo"}, 2, "vgaflow: --backend=foo: expected auto, window, terminal or headless"},
      {{"--record=%s%n.png", "--backend=headless", "--cycles=1"}, 2, "vgaflow: --record=%s%n.png:"},
      {{"--cycles=-1"}, 2, "vgaflow: --cycles=-1: expected"},
      {{"--start-time=25:61:61.99"}, 2, "vgaflow: --start-time=25:61:61.99: expected"},
      {{"--record=out.txt", "--backend=headless", "--cycles=1"},
       2,
       "vgaflow: --record=out.txt: expected"},
      {{"--backend=headless"}, 2, "vgaflow: --backend=headless: needs --cycles=N or --frames=N"},
      {{"--backend=headless", "--record=out.gif"},
       2,
       "vgaflow: --backend=headless: needs --cycles=N or --frames=N"},
      {{"--backend=headless", "--cycles=1", "--record=/nonexistent-dir/f%03d.png"},
       1,
       "vgaflow: --record: cannot write /nonexistent-dir/f001.png"},
  };
  for (const UsageCase& c : cases) {
    const ProgramResult result = RunVgaflow(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_TRUE(result.err.starts_with(c.first_words)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

// With neither a display nor a terminal, the one line points to the headless
// backend together with the limit it needs, so that following it works.
TEST(HeadlessRun, NoDisplayAndNoTerminalPointsToAHeadlessRunThatEnds) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows always has its desktop";
#endif
  // env removes both variables for the child alone, so the test also holds when it is started from
  // a desktop session.
  const ProgramResult result =
      RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", VGAFLOW_BINARY});
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err,
            "vgaflow: no display and no terminal to show the display on; use "
            "--backend=headless with --cycles=N or --frames=N\n");
}

// Keeps whole lines, including the frame, the time and everything after the event name, so
// comparing two results compares the figures' draws as well.
std::vector<std::string> FigureLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" figure ") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// --scheme replaces only the scheme: every cycle logs it, and the figures'
// draws are those of the same start without it. Scheme 4 draws random colours
// of its own, between the scheme's draw and the figures.
TEST(HeadlessRun, AFixedSchemeChangesOnlyTheColours) {
  const std::vector<std::string> run = {"--backend=headless", "--start-time=07:30:15.42",
                                        "--cycles=3", "--verbose"};
  const ProgramResult drawn = RunVgaflow(run);
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  const std::vector<std::string> figures = FigureLines(drawn.err);
  // Three cycles of two figures give six lines. This also keeps the comparisons below from passing
  // on two empty lists.
  ASSERT_EQ(figures.size(), 6u) << drawn.err;
  for (int scheme = 0; scheme < SchemeCount; ++scheme) {
    std::vector<std::string> arguments = run;
    arguments.push_back("--scheme=" + std::to_string(scheme));
    const ProgramResult fixed = RunVgaflow(arguments);
    ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(FigureLines(fixed.err), figures) << "scheme " << scheme;
    for (int cycle = 1; cycle <= 3; ++cycle) {
      // The newline at the end of the search text keeps scheme 1 from matching a line for scheme
      // 10, and the number after the word cycle ties the scheme to that cycle.
      EXPECT_NE(fixed.err.find(" cycle " + std::to_string(cycle) + " scheme " +
                               std::to_string(scheme) + "\n"),
                std::string::npos)
          << fixed.err;
    }
  }
}

// The first frame shows the scheme's colours: fixing the scheme that the start
// draws anyway changes nothing, fixing another changes the palette.
TEST(HeadlessRun, AFixedSchemeIsTheOneShown) {
  const ScratchDirectory scratch;
  // Records a single frame under the given name, with the extra options added last. It uses EXPECT
  // because ASSERT returns without a value, which a lambda that returns the picture cannot do.
  const auto first_frame = [&scratch](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--backend=headless", "--start-time=12:00:00.00",
                                          "--frames=1", "--record=" + (scratch / name)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunVgaflow(arguments).exit_code, 0);
    return DecodeIndexedPng(scratch / name);
  };
  // 12:00:00.00 draws scheme 9 for its first cycle.
  const auto drawn = first_frame("drawn.png", {});
  // The 9 depends on what the random source draws for this start time, so a change to that source
  // or to the order of draws needs a new number here.
  const auto same = first_frame("same.png", {"--scheme=9"});
  const auto other = first_frame("other.png", {"--scheme=0"});
  // All three pictures must have decoded before they are dereferenced below.
  ASSERT_TRUE(drawn && same && other);
  EXPECT_EQ(same->palette, drawn->palette);
  EXPECT_EQ(same->indices, drawn->indices);
  EXPECT_NE(other->palette, drawn->palette);
  EXPECT_EQ(other->indices, drawn->indices) << "only the colours differ";
}

TEST(HeadlessRun, HelpListsEveryOption) {
  const ProgramResult result = RunVgaflow({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  // The list is kept by hand: a new option is checked only once it is added here.
  for (const char* option :
       {"--backend", "--fullscreen", "--scale", "--aspect", "--refresh", "--record", "--cycles",
        "--frames", "--scheme", "--start-time", "--verbose", "--version"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

// --version names the release and, built from a checkout, its commit; a build
// from a tree without git history, or where git cannot read it (a checkout
// owned by another user), names the release alone.
TEST(HeadlessRun, VersionNamesTheReleaseAndTheCommit) {
#ifdef _WIN32
  GTEST_SKIP() << "git is a Linux program here; the Linux build checks the same text";
#endif
  const ProgramResult result = RunVgaflow({"--version"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The two literals are joined by the compiler, so VGAFLOW_VERSION must be defined as a quoted
  // string.
  const std::string release = "vgaflow " VGAFLOW_VERSION;
  // Without --dirty: files changed since the build must not fail the test.
  ProgramResult commit;
  // In a linked worktree .git is a file and not a directory, and exists accepts both. Without it
  // commit keeps its empty output, which leads to the plain release text below.
  if (fs::exists(fs::path(VGAFLOW_SOURCE_DIR) / ".git")) {
    commit = RunProgram({"git", "-C", VGAFLOW_SOURCE_DIR, "describe", "--always"});
  }
  if (commit.exit_code != 0 || commit.out.empty()) {
    EXPECT_EQ(result.out, release + "\n");
    return;
  }
  // Removes the newline that git prints; the check above guarantees that there is a character to
  // remove.
  commit.out.pop_back();
  // The parenthesis is left open so that both endings can be tried: for commit abc1234 the text
  // ends in (git abc1234) or (git abc1234-dirty).
  const std::string built = release + " (git " + commit.out;
  EXPECT_TRUE(result.out == built + ")\n" || result.out == built + "-dirty)\n") << result.out;
}

#ifdef _WIN32
// What Windows does not have, and video without ffmpeg.exe on PATH, is asked
// for in one line, before the display starts.
struct LinuxOnly {
  std::string name;
  std::vector<std::string> arguments;
  std::string line;
  int exit_code;
};

void PrintTo(const LinuxOnly& request, std::ostream* out) {
  *out << request.name;
}

class LinuxOnlyRequest : public testing::TestWithParam<LinuxOnly> {};

TEST_P(LinuxOnlyRequest, IsOneLineBeforeTheDisplay) {
  const LinuxOnly& request = GetParam();
  const ScratchDirectory folder;
  // The cycle limit meets the headless backend's own demand, so the video case is refused for the
  // lack of ffmpeg.exe and not for a missing limit.
  std::vector<std::string> arguments = {"--cycles=1"};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  ProgramOptions options;
  options.directory = folder.Path().string();
  std::vector<std::string> command = {VGAFLOW_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ProgramResult result = RunProgram(command, options);
  EXPECT_EQ(result.exit_code, request.exit_code);
  EXPECT_EQ(result.err, "vgaflow: " + request.line + "\n");
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_TRUE(folder.Files().empty()) << "a file was left";
}

// The first three requests are refused as options, with code 2. The video case ends with 1 and
// holds only where ffmpeg.exe is not on PATH.
INSTANTIATE_TEST_SUITE_P(
    Windows, LinuxOnlyRequest,
    testing::Values(LinuxOnly{"Terminal",
                              {"--backend=terminal"},
                              "--backend=terminal: the terminal backend is built on Linux only",
                              2},
                    LinuxOnly{"Root",
                              {"--root"},
                              "--root and --window-id draw into an X window: built on Linux only",
                              2},
                    LinuxOnly{"WindowId",
                              {"--window-id=0x200001"},
                              "--root and --window-id draw into an X window: built on Linux only",
                              2},
                    LinuxOnly{
                        "Mp4WithoutFfmpeg",
                        {"--backend=headless", "--record=out.mp4"},
                        "--record=out.mp4: needs ffmpeg.exe, which is not on PATH; install it, or "
                        "record to .y4m",
                        1}),
    [](const testing::TestParamInfo<LinuxOnly>& info) { return info.param.name; });
#endif

}  // namespace
