// SPDX-License-Identifier: MIT
// The program on a web page: the settings come from the page's address, the
// messages go to the page.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <emscripten.h>

#include "app/driver.h"
#include "app/exit_screen.h"
#include "app/message_line.h"
#include "platform/platform_error.h"
#include "platform/web/page_options.h"
#include "platform/web/web_machine.h"
#include "screen/services.h"

namespace {

constexpr int UsageError = 2;
constexpr int RunError = 1;

// The parameter's UTF-8 bytes, at most most of them, and their count in
// *length, as the text may hold NUL; 0 when the address has no such parameter.
// clang-format off
EM_JS(char*, vgaflow_url_parameter, (const char* name, size_t most, size_t* length), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value === null) {
    return 0;
  }
  const size = Math.min(lengthBytesUTF8(value), most) + 1;
  const text = _malloc(size);
  HEAPU32[length >> 2] = stringToUTF8(value, text, size);
  return text;
});
// clang-format on

// A parameter longer than the page takes is read only far enough to tell so.
std::optional<std::string> UrlParameter(const char* name) {
  size_t length = 0;
  char* const value = vgaflow_url_parameter(name, platform::LongestPageParameter + 1, &length);
  if (value == nullptr) {
    return std::nullopt;
  }
  std::string text(value, length);
  std::free(value);
  return text;
}

}  // namespace

int main() {
  const std::optional<std::string> divisor = UrlParameter("divisor");
  const std::optional<std::string> start = UrlParameter("start");
  const platform::PageOptions options = platform::ReadPageOptions(divisor, start);
  for (const std::string& warning : options.warnings) {
    std::fprintf(stderr, "vgaflow: %s\n", MessageLine(warning).c_str());
  }
  std::unique_ptr<platform::EmulatedMachine> machine;
  try {
    machine = platform::CreateWebMachine(options.line.settings);
  } catch (const platform::PlatformError& error) {
    std::fprintf(stderr, "vgaflow: %s\n", MessageLine(error.what()).c_str());
    return UsageError;
  }
  try {
    InstallMachine(*machine);
    SetQuitHandler(ShowExitScreen);
    RunDisplay(options.line.number_text, options.line.cycle_limit,
               {options.line.scheme, options.line.calm});
  } catch (const std::exception& error) {
    machine.reset();
    std::fprintf(stderr, "vgaflow: %s\n", MessageLine(error.what()).c_str());
    return RunError;
  }
}
