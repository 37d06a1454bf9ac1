// SPDX-License-Identifier: MIT
// A command line made by CommandLineOf gives the program, as Windows' own
// parser (CommandLineToArgvW, which ffmpeg.exe reads) takes it, exactly the
// arguments it was made of: spaces, quotes and backslashes, an empty
// argument, a leading '-', a ':'.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which defines its types.
#include <shellapi.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/command_line.h"

namespace {

struct Arguments {
  const char* name;
  std::vector<std::wstring> arguments;
};

void PrintTo(const Arguments& arguments, std::ostream* out) {
  *out << arguments.name;
}

class CommandLineTest : public testing::TestWithParam<Arguments> {};

TEST_P(CommandLineTest, ParsesBackToTheArguments) {
  // The program's own name comes first, as CreateProcessW is given it.
  std::vector<std::wstring> arguments = {L"C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const std::wstring line = platform::CommandLineOf(arguments);
  int count = 0;
  wchar_t** const parsed = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  const std::vector<std::wstring> got(parsed, parsed + count);
  LocalFree(parsed);
  EXPECT_EQ(got, arguments) << "from the line: " << std::string(line.begin(), line.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        Arguments{"Plain", {L"-hide_banner", L"-f", L"matroska"}},
        Arguments{"Spaces", {L"file:C:\\My Videos\\.vgaflow-a.part", L"two  spaces", L"\ttab"}},
        Arguments{"Empty", {L"", L"-y", L""}},
        Arguments{"Quotes", {L"\"", L"say \"hi\"", L"\"\"", L"a\"b"}},
        Arguments{"BackslashesBeforeQuotes", {L"a\\\"b", L"a\\\\\"b", L"\\\"", L"\\\\\""}},
        Arguments{"TrailingBackslashes", {L"C:\\a b\\", L"C:\\a b\\\\", L"end\\", L"\\"}},
        Arguments{"BackslashesAlone", {L"C:\\dir\\file", L"\\\\server\\share\\x y"}},
        Arguments{"OptionsAndProtocols",
                  {L"-y.mkv", L"-i", L"pipe:1.mkv", L"tcp://x:1", L"file:-a b:c"}}),
    [](const testing::TestParamInfo<Arguments>& info) { return info.param.name; });

}  // namespace
