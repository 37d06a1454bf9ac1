#include "platform/web/web_backend.h"

#include <array>
#include <string_view>

#include <emscripten.h>

#include "platform/platform_error.h"
#include "platform/web/browser_keys.h"

namespace platform {

namespace {

// KeyboardEvent.key and .code fit with room to spare ("ArrowRight", "KeyA").
constexpr int32_t KeyNameSize = 32;
constexpr int32_t NoKey = -1;
constexpr int32_t CtrlHeld = 1;
constexpr int32_t AltHeld = 2;

// clang-format off
EM_JS(int32_t, vgaflow_canvas_ready, (), {
  const canvas = Module["canvas"];
  if (!canvas || !canvas.getContext) {
    return 0;
  }
  Module.vgaflowContext = canvas.getContext("2d", {alpha: false});
  Module.vgaflowImage = Module.vgaflowContext.createImageData(canvas.width, canvas.height);
  Module.vgaflowPixels = new Uint32Array(Module.vgaflowImage.data.buffer);
  return 1;
});

// Black on the canvas. Done once at start-up as well, so that the first draw's
// set-up cost falls before the clock starts.
EM_JS(void, vgaflow_clear_canvas, (), {
  Module.vgaflowPixels.fill(0xFF000000);
  Module.vgaflowContext.putImageData(Module.vgaflowImage, 0, 0);
  Module["graphicsMs"] = performance.now();
});

// Every pixel through the colour table, then one copy to the canvas. The page
// keeps the tick and the count of frames shown (ticks skipped while the page
// could not run are not); the test hook keeps the n-th frame's indices and
// six-bit colours, as they were shown.
EM_JS(void, vgaflow_present, (const uint8_t* pixels, int32_t count, const uint8_t* colours,
                              const uint32_t* rgba, double tick, int32_t shown), {
  const indices = HEAPU8.subarray(pixels, pixels + count);
  const table = HEAPU32.subarray(rgba >> 2, (rgba >> 2) + 256);
  const out = Module.vgaflowPixels;
  for (let i = 0; i < count; ++i) {
    out[i] = table[indices[i]];
  }
  Module.vgaflowContext.putImageData(Module.vgaflowImage, 0, 0);
  const now = performance.now();
  if (shown === 1) {
    Module["firstFrameMs"] = now;
  }
  Module["lastFrameMs"] = now;
  Module["tick"] = tick;
  Module["framesShown"] = shown;
  const debug = Module["debug"];
  if (debug && debug["captureFrame"] === shown) {
    debug["captured"] = {
      "pixels": Array.from(indices),
      "colours": Array.from(HEAPU8.subarray(colours, colours + 768)),
    };
  }
});

// The oldest queued key press: its key and code into the buffers, Ctrl and Alt
// as bits of the result; NoKey when none waits.
EM_JS(int32_t, vgaflow_next_key, (char* key, int32_t key_size, char* code, int32_t code_size), {
  const event = Module["keyQueue"].shift();
  if (!event) {
    return -1;
  }
  stringToUTF8(event["key"], key, key_size);
  stringToUTF8(event["code"], code, code_size);
  return (event["ctrl"] ? 1 : 0) | (event["alt"] ? 2 : 0);
});

EM_JS(void, vgaflow_close_graphics, (), {
  Module["onTextMode"]();
});
// clang-format on

// A little-endian RGBA canvas pixel, opaque.
uint32_t CanvasPixel(uint8_t red, uint8_t green, uint8_t blue) {
  constexpr uint32_t Opaque = 0xFF000000;
  return Opaque | uint32_t{blue} << 16 | uint32_t{green} << 8 | red;
}

}  // namespace

WebBackend::WebBackend() {
  if (vgaflow_canvas_ready() == 0) {
    throw PlatformError("the page has no canvas to draw on");
  }
  vgaflow_clear_canvas();
}

void WebBackend::OpenGraphics() {
  frames_shown_ = 0;
  vgaflow_clear_canvas();
}

void WebBackend::Present(const Frame& frame) {
  for (size_t i = 0; i < rgba_.size(); ++i) {
    rgba_[i] =
        CanvasPixel(EightBitLevel(frame.colours[i * 3]), EightBitLevel(frame.colours[i * 3 + 1]),
                    EightBitLevel(frame.colours[i * 3 + 2]));
  }
  ++frames_shown_;
  vgaflow_present(frame.pixels.data(), static_cast<int32_t>(frame.pixels.size()),
                  frame.colours.data(), rgba_.data(), static_cast<double>(frame.tick),
                  static_cast<int32_t>(frames_shown_));
}

bool WebBackend::PollInput(KeyBuffer& keys) {
  std::array<char, KeyNameSize> key{};
  std::array<char, KeyNameSize> code{};
  for (;;) {
    const int32_t modifiers = vgaflow_next_key(key.data(), KeyNameSize, code.data(), KeyNameSize);
    if (modifiers == NoKey) {
      return false;
    }
    const auto bytes =
        TranslateBrowserKey(std::string_view(key.data()), std::string_view(code.data()),
                            (modifiers & CtrlHeld) != 0, (modifiers & AltHeld) != 0);
    if (!bytes) {
      continue;
    }
    if (bytes->kind == KeyBytes::Kind::Character) {
      keys.PushCharacter(bytes->value);
    } else {
      keys.PushScanCode(bytes->value);
    }
  }
}

void WebBackend::CloseGraphics() {
  vgaflow_close_graphics();
}

}  // namespace platform
