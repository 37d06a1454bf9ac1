// SPDX-License-Identifier: MIT
// One complete display cycle on the headless machine, as fast as it runs,
// without recording and with every frame recorded as a PNG.
#include <benchmark/benchmark.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/driver.h"
#include "palette/palette.h"
#include "platform/console/ansi_console.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/headless_backend.h"
#include "platform/record/files/record_name.h"
#include "platform/record/png_recorder.h"
#include "screen/services.h"

namespace {

// Both benchmarks go through RunCycles, which builds a machine on a virtual clock and a headless
// backend, installs it, sets the divisor and graphics mode, and only then times whole display
// cycles. They differ in the recorders handed over: none, or one that writes PNG files to a
// temporary folder. This flag is passed to the machine as its interrupt signal and nothing here
// sets it, so it stays 0.
volatile std::sig_atomic_t never_interrupted = 0;

void RunCycles(benchmark::State& state,
               std::vector<std::unique_ptr<platform::Recorder>> recorders) {
  platform::MachineOptions options;
  // Noon as hundredths of a second since midnight, 4,320,000, the same for every run.
  options.start_time_cs = 12 * 60 * 60 * 100;
  platform::EmulatedMachine machine(options, std::make_unique<platform::VirtualClock>(),
                                    std::make_unique<platform::HeadlessBackend>(),
                                    std::move(recorders), std::make_unique<platform::AnsiConsole>(),
                                    never_interrupted, nullptr);
  InstallMachine(machine);
  UpdateDivisor = 2;
  SetVideoMode(GraphicsMode);
  int64_t cycle = 0;
  for (auto _ : state) {
    // Cycles are numbered from 1, so after the loop the last number is also the count of cycles
    // run, which both rates below rely on.
    DisplayCycle(++cycle, {});
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(cycle * RetracesPerCycle),
                                                      benchmark::Counter::kIsRate);
  // Emulated seconds per real second: a cycle's ticks at the VGA rate.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(cycle * RetracesPerCycle) *
                             static_cast<double>(platform::VgaRefreshRate.denominator) /
                             static_cast<double>(platform::VgaRefreshRate.numerator),
                         benchmark::Counter::kIsRate);
}

void BM_HeadlessCycle(benchmark::State& state) {
  RunCycles(state, {});
}

void BM_HeadlessCyclePngFrames(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "vgaflow-bench-png";
  std::filesystem::create_directories(dir);
  std::vector<std::unique_ptr<platform::Recorder>> recorders;
  recorders.push_back(std::make_unique<platform::PngRecorder>(
      (dir / "f%05d.png").string(), platform::ParseNumberedName((dir / "f%05d.png").string()),
      platform::PictureShape{false, 1}));
  RunCycles(state, std::move(recorders));
  // The recorders were moved into RunCycles and are destroyed by the time it returns, so nothing
  // still writes here when the folder goes.
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_HeadlessCycle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HeadlessCyclePngFrames)->Unit(benchmark::kMillisecond)->MinTime(3.0);
