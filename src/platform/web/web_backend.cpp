// SPDX-License-Identifier: MIT
#include "platform/web/web_backend.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include <emscripten.h>

#include "platform/picture/text_picture.h"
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
// The canvas shows the backend's pixels in wasm memory through one ImageData,
// which stays valid because the memory never grows (no ALLOW_MEMORY_GROWTH).
// Drawing waits for the browser's next paint: ticks come at 70 Hz, the screen
// refreshes at its own rate, and a hidden tab paints nothing.
EM_JS(int32_t, vgaflow_canvas_attach, (const uint32_t* pixels, int32_t width, int32_t height), {
  const canvas = Module["canvas"];
  if (!canvas || !canvas.getContext) {
    return 0;
  }
  const context = canvas.getContext("2d", {alpha: false});
  const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                              width, height);
  let pending = false;
  Module.vgaflowDraw = function() {
    pending = false;
    context.putImageData(image, 0, 0);
  };
  Module.vgaflowDrawSoon = function() {
    if (!pending) {
      pending = true;
      requestAnimationFrame(Module.vgaflowDraw);
    }
  };
  return 1;
});

EM_JS(void, vgaflow_draw_now, (), {
  Module.vgaflowDraw();
  Module["graphicsMs"] = performance.now();
});

// The page keeps the tick and the count of frames shown (ticks skipped while
// the page could not run are not); the test hook keeps the n-th frame's
// indices and six-bit colours, as they were shown.
EM_JS(void, vgaflow_present, (const uint8_t* indices, int32_t index_count, const uint8_t* colours,
                              int32_t colour_count, double tick, int32_t shown), {
  Module.vgaflowDrawSoon();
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
      "pixels": Array.from(HEAPU8.subarray(indices, indices + index_count)),
      "colours": Array.from(HEAPU8.subarray(colours, colours + colour_count)),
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

// The bytes a key gives the key buffer, for a test that reads them in
// Module.debug.keys.
EM_JS(void, vgaflow_key_pushed, (int32_t code, int32_t scan), {
  const debug = Module["debug"];
  if (debug && debug["keys"]) {
    debug["keys"].push(code);
    if (code === 0) {
      debug["keys"].push(scan);
    }
  }
});

EM_JS(void, vgaflow_close_graphics, (), {
  Module["onTextMode"]();
});

// The picture as an ImageData of its own, and each row's characters (the
// credits are plain ASCII; any other code reads as a space).
EM_JS(void, vgaflow_show_text, (const uint32_t* pixels, int32_t width, int32_t height,
                                const uint8_t* cells, int32_t columns, int32_t rows), {
  Module["keyQueue"].length = 0;
  const picture = new ImageData(
      new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4).buffer), width, height);
  const lines = [];
  for (let row = 0; row < rows; ++row) {
    let line = "";
    for (let column = 0; column < columns; ++column) {
      const code = HEAPU8[cells + 2 * (row * columns + column)];
      line += code >= 0x20 && code < 0x7F ? String.fromCharCode(code) : " ";
    }
    lines.push(line.trimEnd());
  }
  Module["textScreen"]["show"](picture, lines);
});
// clang-format on

// A little-endian RGBA canvas pixel, opaque.
constexpr uint32_t CanvasPixel(EightBitRgb colour) {
  constexpr uint32_t Opaque = 0xFF000000;
  return Opaque | uint32_t{colour.blue} << 16 | uint32_t{colour.green} << 8 | colour.red;
}

constexpr uint32_t Black = CanvasPixel({});

// The text colours, 0xRRGGBB, as canvas pixels.
TextColours TextCanvasColours() {
  TextColours colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t rgb = TextPalette[i];
    colours[i] = CanvasPixel({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb)});
  }
  return colours;
}

static_assert(sizeof(TextCell) == 2, "the page reads a cell as its code and attribute bytes");

}  // namespace

WebBackend::WebBackend()
    : canvas_pixels_(static_cast<size_t>(FrameWidth) * FrameHeight, Black),
      text_pixels_(static_cast<size_t>(TextPictureWidth) * TextPictureHeight, Black) {
  if (vgaflow_canvas_attach(canvas_pixels_.data(), FrameWidth, FrameHeight) == 0) {
    throw PlatformError("the page has no canvas to draw on");
  }
  // The first draw sets the canvas up: here, before the clock starts.
  vgaflow_draw_now();
}

void WebBackend::OpenGraphics() {
  frames_shown_ = 0;
  std::fill(canvas_pixels_.begin(), canvas_pixels_.end(), Black);
  vgaflow_draw_now();
}

void WebBackend::Present(const Frame& frame) {
  for (size_t i = 0; i < colours_.size(); ++i) {
    colours_[i] = CanvasPixel(EightBitColour(frame.colours, i));
  }
  std::transform(frame.pixels.begin(), frame.pixels.end(), canvas_pixels_.begin(),
                 [this](uint8_t index) { return colours_[index]; });
  ++frames_shown_;
  vgaflow_present(frame.pixels.data(), static_cast<int32_t>(frame.pixels.size()),
                  frame.colours.data(), static_cast<int32_t>(frame.colours.size()),
                  static_cast<double>(frame.tick), static_cast<int32_t>(frames_shown_));
}

bool WebBackend::PollInput(KeyBuffer& keys) {
  std::array<char, KeyNameSize> key{};
  std::array<char, KeyNameSize> code{};
  for (;;) {
    const int32_t modifiers = vgaflow_next_key(key.data(), KeyNameSize, code.data(), KeyNameSize);
    if (modifiers == NoKey) {
      return false;
    }
    const auto pc_key =
        TranslateBrowserKey(std::string_view(key.data()), std::string_view(code.data()),
                            (modifiers & CtrlHeld) != 0, (modifiers & AltHeld) != 0);
    if (pc_key) {
      keys.Push(*pc_key);
      vgaflow_key_pushed(pc_key->code, pc_key->scan);
    }
  }
}

void WebBackend::CloseGraphics() {
  vgaflow_close_graphics();
}

void WebBackend::ShowUntilDismissed(const TextCells& cells, const volatile std::sig_atomic_t&) {
  DrawTextPicture(cells, TextCanvasColours(),
                  std::span<uint32_t, TextPictureWidth * TextPictureHeight>(text_pixels_));
  vgaflow_show_text(text_pixels_.data(), TextPictureWidth, TextPictureHeight, &cells[0].code,
                    TextColumns, TextRows);
}

}  // namespace platform
