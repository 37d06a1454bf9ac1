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

// clang-format off
EM_JS(char*, vgaflow_url_parameter, (const char* name), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value === null) {
    return 0;
  }
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});
// clang-format on

std::optional<std::string> UrlParameter(const char* name) {
  char* const value = vgaflow_url_parameter(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  std::string text(value);
  std::free(value);
  return text;
}

}  // namespace

int main() {
  const std::optional<std::string> divisor = UrlParameter("divisor");
  const std::optional<std::string> start = UrlParameter("start");
  const platform::PageOptions options = platform::ReadPageOptions(divisor, start);
  if (!options.warning.empty()) {
    std::fprintf(stderr, "vgaflow: %s\n", MessageLine(options.warning).c_str());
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
