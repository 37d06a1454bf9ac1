// SPDX-License-Identifier: MIT
// The recording on a busy machine: a real-time run on the cores the test
// keeps to, shared with busy loops, under a real X server (Xvfb). The loops
// take the cores from every other test too, so these run alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/busy_cores.h"
#include "support/frame_match.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/terminal_child.h"
#include "support/xvfb_server.h"

namespace {

constexpr auto RunTimeout = std::chrono::seconds(120);

struct LoadCase {
  const char* name;
  std::vector<std::string> options;
  int64_t frames;
  bool root;           // the root window, without MIT-SHM on the server: the slowest drawing
  int loops_per_core;  // enough to make the display late by more than a tick
};

void PrintTo(const LoadCase& value, std::ostream* out) {
  *out << value.name;
}

class LoadedRecordingTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) {
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    }
    xvfb_ = std::make_unique<XvfbServer>(24, false, 1280, 1024, !GetParam().root);
  }

  std::unique_ptr<XvfbServer> xvfb_;
};

// The recording follows the emulated ticks, not the display: a real-time run
// on cores it shares with busy loops, whose display falls behind, records
// every tick all the same, each frame as a headless run from the same start
// records it.
TEST_P(LoadedRecordingTest, RecordsEveryTickAsAHeadlessRunDoes) {
  const LoadCase& test = GetParam();
  std::vector<std::string> same_run = test.options;
  same_run.insert(same_run.end(),
                  {"--start-time=12:00:00.00", "--frames=" + std::to_string(test.frames)});
  const ScratchDirectory shown_folder;
  const ScratchDirectory headless_folder;
  std::vector<std::string> options = same_run;
  options.insert(options.end(), {"--exit-screen=none", "--record=" + (shown_folder / "f%05d.png")});
  if (test.root) {
    options.emplace_back("--root");
  }
  {
    const BusyCores load(2, test.loops_per_core);
    options.insert(options.begin(), VGAFLOW_BINARY);
    TerminalChild run(options, {"DISPLAY=" + xvfb_->Display()});
    EXPECT_EQ(run.WaitForExit(RunTimeout), 0) << run.Errors();
  }
  std::vector<std::string> headless = same_run;
  headless.insert(headless.end(),
                  {"--backend=headless", "--record=" + (headless_folder / "f%05d.png")});
  const ProgramResult expected = RunVgaflow(headless);
  ASSERT_EQ(expected.exit_code, 0) << expected.err;

  const auto frames = static_cast<int64_t>(headless_folder.Files().size());
  ASSERT_EQ(static_cast<int64_t>(shown_folder.Files().size()), frames) << "frames recorded";
  const RecordedRun oracle = RecordedRun::FromFiles(headless_folder / "f%05d.png", frames);
  const RecordedRun shown = RecordedRun::FromFiles(shown_folder / "f%05d.png", frames);
  for (int64_t frame = 1; frame <= frames; ++frame) {
    ASSERT_EQ(shown.Frame(frame), oracle.Frame(frame)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, LoadedRecordingTest,
    ::testing::Values(
        LoadCase{"RootWindowAtTheVgaRate", {}, 400, true, 4},
        LoadCase{"WindowAtFiveTimesTheRate", {"--refresh=350"}, RetracesPerCycle + 1, false, 1},
        LoadCase{"RootWindowAtFiveTimesTheRate", {"--refresh=350"}, RetracesPerCycle + 1, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
