// SPDX-License-Identifier: MIT
// The cost of putting one frame into a 960 x 720 window: drawn whole, and
// drawn over the frame before it when the palette has turned by one block.
#include "platform/window/frame_scaler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using platform::FrameScaler;

constexpr int32_t Width = 960;
constexpr int32_t Height = 720;

std::array<uint8_t, 64000> Figure() {
  // Lines of every colour on black, about as dense as a figure half drawn.
  std::array<uint8_t, 64000> indices{};
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; x += 3) {
      indices[y * 320 + x] = static_cast<uint8_t>(1 + (x + y) % 255);
    }
  }
  return indices;
}

FrameScaler::Colours Colours() {
  FrameScaler::Colours colours{};
  for (uint32_t i = 0; i < colours.size(); ++i) {
    colours[i] = i * 0x010101;
  }
  return colours;
}

void BM_DrawWhole(benchmark::State& state) {
  const FrameScaler scaler(Width, Height);
  const auto indices = Figure();
  const auto colours = Colours();
  std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
  for (auto _ : state) {
    scaler.Draw(indices, colours, nullptr, reinterpret_cast<uint8_t*>(pixels.data()), Width * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DrawWhole);

void BM_DrawHalfThePaletteTurned(benchmark::State& state) {
  const FrameScaler scaler(Width, Height);
  const auto indices = Figure();
  const auto colours = Colours();
  std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
  const FrameScaler::Shown shown{indices, 128, 128};
  for (auto _ : state) {
    scaler.Draw(indices, colours, &shown, reinterpret_cast<uint8_t*>(pixels.data()), Width * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DrawHalfThePaletteTurned);

}  // namespace
