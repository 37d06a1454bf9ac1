// SPDX-License-Identifier: MIT
#include "app/message_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

struct LineCase {
  std::string name;
  std::string message;
  std::string line;
};

void PrintTo(const LineCase& test, std::ostream* out) {
  *out << test.name;
}

class MessageLineTest : public testing::TestWithParam<LineCase> {};

// Nothing a terminal would act on reaches it, in any encoding, and text that
// only looks like a control (its bytes inside another character) is left.
TEST_P(MessageLineTest, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(MessageLine(GetParam().message), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLineTest,
    testing::Values(
        LineCase{"PlainText", "--record=out.gif: cannot write", "--record=out.gif: cannot write"},
        LineCase{"LineBreakAndEscape", "a\nb\x1b[2Jc\x7f", "a\\x0ab\\x1b[2Jc\\x7f"},
        LineCase{"RawC1Bytes",
                 "a\x9b"
                 "31mb\x80\x9f",
                 "a\\x9b31mb\\x80\\x9f"},
        LineCase{"C1InUtf8",
                 "a\xc2\x9b"
                 "31mb\xc2\x80\xc2\x9f",
                 "a\\xc2\\x9b31mb\\xc2\\x80\\xc2\\x9f"},
        LineCase{"BidiOverrides", "x\xe2\x80\xaey\xe2\x80\xaaz\xe2\x81\xa6w\xe2\x81\xa9",
                 "x\\xe2\\x80\\xaey\\xe2\\x80\\xaaz\\xe2\\x81\\xa6w\\xe2\\x81\\xa9"},
        // U+00A0, U+00DB, U+201B and U+2065 hold bytes of the range, but are text.
        LineCase{"TextAroundTheRanges", "\xc2\xa0\xc3\x9b\xe2\x80\x9b\xe2\x81\xa5\xe2\x80\xafok",
                 "\xc2\xa0\xc3\x9b\xe2\x80\x9b\xe2\x81\xa5\xe2\x80\xafok"},
        LineCase{"BrokenUtf8", "\xe2\x9bx\xc3", "\xe2\\x9bx\xc3"},
        LineCase{"Latin1", "caf\xe9", "caf\xe9"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// The line the program itself writes for a name holding a raw CSI.
TEST(MessageLineEndToEnd, ARecordingNameCannotSteerTheTerminal) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows turns the command line's bytes into its code page first";
#endif
  const ProgramResult run = RunVgaflow({"--backend=headless", "--frames=1",
                                        "--record=/nonexistent/\x9b"
                                        "2J\xc2\x9b.gif"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.find('\x9b'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/nonexistent/\\x9b2J\\xc2\\x9b.gif"), std::string::npos) << run.err;
}

}  // namespace
