// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "figures/figures.h"
#include "palette/palette.h"
#include "screen/mirrored_line.h"
#include "screen/services.h"
#include "support/core_globals.h"
#include "support/fake_machine.h"

namespace {

using Screen = std::array<uint8_t, FrameBufferBytes>;

// One expected segment: i counts from 0 within the figure, the ends are given as DrawMirroredLine
// takes them and may lie off the screen, and colour is the index its pixels must hold.
struct Segment {
  int i;
  int16_t x1, y1, x2, y2;
  uint8_t colour;
};

// Runs a figure and keeps the screen as it stood at each segment's retrace
// wait, which comes right after the segment is drawn.
class FigureTest : public testing::Test {
 protected:
  void SetUp() override {
    FrameBuffer.fill(0);
    UpdateDivisor = 2;
    UpdatePhase = 1;
    // Retraces count from 1 and segments from 0, so the screen saved at retrace 1 is filed under
    // segment 0.
    machine_.on_retrace = [this](int64_t retrace) { screens_[retrace - 1] = FrameBuffer; };
  }

  // The segment's pixels, and only they, changed, all to its colour.
  void ExpectSegment(const Segment& s) {
    SCOPED_TRACE("segment " + std::to_string(s.i));
    const Screen& after = screens_.at(s.i);
    const Screen before = s.i == 0 ? Screen{} : screens_.at(s.i - 1);
    FrameBuffer.fill(0);
    // Colour 1 only marks the pixels. The segment's own colour would not do, since it can be 0 and
    // would then look like the cleared background.
    DrawMirroredLine(s.x1, s.y1, s.x2, s.y2, 1);
    const Screen line = FrameBuffer;
    int drawn = 0;
    for (size_t p = 0; p < line.size(); ++p) {
      if (line[p] != 0) {
        ++drawn;
        ASSERT_EQ(after[p], s.colour) << "pixel " << p << " of the segment";
      } else {
        ASSERT_EQ(after[p], before[p]) << "pixel " << p << " outside the segment changed";
      }
    }
    // A line wholly off the screen would pass the loop without testing anything.
    EXPECT_GT(drawn, 0);
  }

  // Per segment: the palette step's retrace wait and block, then the key test.
  void ExpectSegmentCalls(const std::vector<std::string>& set_up) {
    std::vector<std::string> expected = set_up;
    // Both ends count, so a figure has 501 segments. Even ones load the lower half of the palette,
    // odd ones the upper half.
    for (int i = 0; i <= 500; ++i) {
      expected.push_back("retrace");
      expected.push_back(i % 2 == 0 ? "dac 0 128" : "dac 128 128");
      expected.push_back("key?");
    }
    EXPECT_EQ(machine_.calls, expected);
  }

  const CoreGlobals saved_;
  FakeMachine machine_;
  std::map<int64_t, Screen> screens_;
};

TEST_F(FigureTest, FirstFigureFansOutFromOnePoint) {
  // Taken in the order of the random calls: b=100, s=2, k=1+1, x0=10, y0=5. Colours are b + i
  // modulo 128, so segment 249 has 349 - 256 = 93.
  machine_.draws = {100, 2, 1, 10, 5};
  DrawFirstFigure(0.5, 0.125);
  ExpectSegmentCalls({"reseed", "random 256", "random 6", "random 3", "random 30", "random 20"});
  EXPECT_EQ(machine_.log, std::vector<std::string>{"figure 1 b=100 s=2 k=2 x0=10 y0=5"});
  for (const Segment& s : {Segment{0, 10, 5, 26, 95, 100}, Segment{1, 10, 5, 25, 95, 101},
                           Segment{6, 10, 5, 22, 92, 106}, Segment{249, 10, 5, -5, 5, 93},
                           Segment{250, 10, 5, -21, -18, 94}, Segment{500, 10, 5, 31, 4, 88}}) {
    ExpectSegment(s);
  }
}

TEST_F(FigureTest, FirstFigureColoursWrapWithinTheLowerHalf) {
  machine_.draws = {255, 0, 0, 0, 0};
  DrawFirstFigure(0.5, 0.125);
  // b + i passes 256 at i = 1: colour 0, the background index, is used as is.
  ExpectSegment({1, 0, 0, 129, 50, 0});
  // Checks every saved screen, not just the segments picked out above.
  for (const auto& [retrace, screen] : screens_) {
    for (uint8_t pixel : screen) {
      ASSERT_LT(pixel, 128) << "after segment " << retrace;
    }
  }
}

TEST_F(FigureTest, SecondFigureIsAChainFromThePreviousPoint) {
  machine_.draws = {1, 2};
  DrawSecondFigure(0.75, 0.175);
  ExpectSegmentCalls({"reseed", "random 6", "random 3"});
  EXPECT_EQ(machine_.log, std::vector<std::string>{"figure 2 s=1 k=3"});
  // Each segment starts where the one before ended, as 2 and 3 do at (-16, 63). Colours stay in
  // the upper half, 128 + i modulo 128: segment 127 has 255 and segment 128 is back at 128.
  for (const Segment& s :
       {Segment{0, -15, 63, -15, 63, 128}, Segment{1, -15, 63, -15, 63, 129},
        Segment{2, -15, 63, -16, 63, 130}, Segment{3, -16, 63, -17, 64, 131},
        Segment{127, -42, 26, -42, 26, 255}, Segment{128, -42, 26, -41, 26, 128},
        Segment{499, 90, -46, 93, -48, 243}, Segment{500, 93, -48, 96, -49, 244}}) {
    ExpectSegment(s);
  }
}

TEST_F(FigureTest, AKeyEndsTheProgramAfterTheSegmentInProgress) {
  machine_.on_key_test = [this](int64_t test) {
    // The key arrives during the third test, which already sees it, so no fourth segment is begun.
    if (test == 3) {
      machine_.keys.push_back('a');
    }
  };
  EXPECT_THROW(DrawSecondFigure(0.75, 0.175), ProgramEnded);
  EXPECT_EQ(machine_.retraces, 3) << "three segments drawn and stepped";
  EXPECT_EQ(machine_.CallsStartingWith("dac").size(), 3u);
  // The figure does not read the key; the exit screen drains it.
  const auto fetches = machine_.CallsStartingWith("fetch");
  EXPECT_EQ(fetches.size(), 1u);
  EXPECT_EQ(machine_.CallsStartingWith("mode"), std::vector<std::string>{"mode 3"});
}

}  // namespace
