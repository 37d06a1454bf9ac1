// SPDX-License-Identifier: MIT
// The program on a web page: the settings come from the page's address, the
// messages go to the page.
#include <cstdlib>
#include <optional>
#include <string>

#include <emscripten.h>

#include "app/start.h"
#include "platform/web/page_options.h"
#include "platform/web/web_machine.h"

namespace {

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
// Whether the page starts calm where its address names no calm: as the browser
// asks for reduced motion, or as chosen on the page's notice, now or before. A
// page that tells nothing is not calm.
EM_JS(int, vgaflow_page_calm, (), { return Module.pageCalm && Module.pageCalm() ? 1 : 0; });

// Returns once the page lets the display start: at once, on the notice's
// choice, or when the browser asks for reduced motion, on the first click, tap
// or key.
EM_ASYNC_JS(void, vgaflow_wait_for_start, (), { await Module.started; });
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
  vgaflow_wait_for_start();
  const std::optional<std::string> divisor = UrlParameter("divisor");
  const std::optional<std::string> start = UrlParameter("start");
  const std::optional<std::string> calm = UrlParameter("calm");
  const platform::PageOptions options =
      platform::ReadPageOptions(divisor, start, calm, vgaflow_page_calm() != 0);
  for (const std::string& warning : options.warnings) {
    Warn(warning);
  }
  return StartDisplay(options.line,
                      [&options] { return platform::CreateWebMachine(options.line.settings); });
}
