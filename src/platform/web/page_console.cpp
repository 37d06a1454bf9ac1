// SPDX-License-Identifier: MIT
#include "platform/web/page_console.h"

#include <emscripten.h>

namespace platform {

namespace {

// clang-format off
EM_JS(void, vgaflow_text_clear, (int32_t background), {
  Module["textScreen"]["clear"](background);
});

// The size bounds the read, because the text comes from a string_view and need not end in a zero
// byte. UTF8ToString makes a JavaScript string of its own, so the bytes need to live only for this
// call.
EM_JS(void, vgaflow_text_write, (const char* text, int32_t size, int32_t foreground,
                                 int32_t background), {
  Module["textScreen"]["write"](UTF8ToString(text, size), foreground, background);
});

EM_JS(void, vgaflow_text_end_line, (), {
  Module["textScreen"]["endLine"]();
});

// Setting the length to 0 empties the array in place: code that holds the same queue sees it empty
// too.
EM_JS(void, vgaflow_text_finish, (), {
  Module["keyQueue"].length = 0;
  Module["textScreen"]["finish"]();
});
// clang-format on

}  // namespace

void PageConsole::Clear() {
  vgaflow_text_clear(background_);
}

void PageConsole::Write(std::string_view text) {
  vgaflow_text_write(text.data(), static_cast<int32_t>(text.size()), foreground_, background_);
}

void PageConsole::EndLine() {
  vgaflow_text_end_line();
}

void PageConsole::Finish() {
  vgaflow_text_finish();
}

}  // namespace platform
