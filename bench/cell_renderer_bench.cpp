// SPDX-License-Identifier: MIT
// The cost of drawing one frame in terminal cells at 200 x 60, with the
// palette turning one entry per frame as the display's rotation does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/cell_renderer.h"

namespace {

// Builds one fixed picture and one renderer outside the timed loop, then on every iteration
// rewrites the whole palette, renders and adds up the bytes produced. The renderer lives across
// iterations, so whatever it keeps from one frame is there for the next. The two benchmarks differ
// only in the colour depth they pass.
void RenderFrame(benchmark::State& state, platform::ColourDepth depth) {
  std::array<uint8_t, 64000> pixels{};
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i % 320;
    const size_t y = i / 320;
    pixels[i] = static_cast<uint8_t>((x * x + y * y) / 64 % 256);
  }
  std::array<uint8_t, 768> colours{};
  platform::CellRenderer renderer(depth);
  renderer.Resize(200, 60);
  std::string bytes;
  int step = 0;
  size_t total_bytes = 0;
  for (auto _ : state) {
    for (size_t index = 0; index < 256; ++index) {
      // Wraps at the end: at step 1, entry 255 takes the colour entry 0 had at step 0. The three
      // formulas below all stay within 0..63.
      const size_t turned = (index + static_cast<size_t>(step)) % 256;
      colours[3 * index] = static_cast<uint8_t>(turned % 64);
      colours[3 * index + 1] = static_cast<uint8_t>(turned / 4);
      colours[3 * index + 2] = static_cast<uint8_t>(63 - turned % 64);
    }
    ++step;
    bytes.clear();
    renderer.Render(platform::Frame{step, pixels, colours}, bytes);
    total_bytes += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(total_bytes), benchmark::Counter::kAvgIterations);
}

void BM_RenderDirectColour(benchmark::State& state) {
  RenderFrame(state, platform::ColourDepth::Direct);
}
void BM_RenderPalette256(benchmark::State& state) {
  RenderFrame(state, platform::ColourDepth::Palette256);
}

BENCHMARK(BM_RenderDirectColour);
BENCHMARK(BM_RenderPalette256);

}  // namespace
