// SPDX-License-Identifier: MIT
// The display at its own pace with each frame scaled into memory as the root
// window of a 1280 x 1024 screen would show it, and never shown: what the
// program costs without the window system. Takes vgaflow's options (--frames
// ends the run); bench/root_bench.sh runs it beside vgaflow --root.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/driver.h"
#include "app/exit_screen.h"
#include "app/options.h"
#include "platform/console/silent_console.h"
#include "platform/machine/emulated_machine.h"
#include "platform/posix/signals.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/picture_fit.h"
#include "platform/window/shown_frame.h"
#include "screen/services.h"

namespace {

constexpr int32_t ScreenWidth = 1280;
constexpr int32_t ScreenHeight = 1024;

// The root window's drawing without the window: the frame's colours as
// 24-bit pixels, its changes scaled into a picture in memory.
class MemoryBackend final : public platform::Backend {
 public:
  explicit MemoryBackend(bool four_three)
      : picture_(platform::FitPicture(ScreenWidth, ScreenHeight, four_three)),
        scaler_(picture_.width, picture_.height),
        pixels_(static_cast<size_t>(picture_.width) * picture_.height) {}

  bool RealTime() const override { return true; }
  void OpenGraphics() override { shown_.Forget(); }
  void Present(const platform::Frame& frame) override {
    platform::FrameScaler::Colours colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
      const platform::EightBitRgb colour = platform::EightBitColour(frame.colours, i);
      colours[i] = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    }
    scaler_.Draw(frame.pixels, colours, shown_.ChangesTo(frame),
                 reinterpret_cast<uint8_t*>(pixels_.data()), picture_.width * 4);
    shown_.Remember(frame);
  }
  bool PollInput(platform::KeyBuffer&) override { return false; }
  void CloseGraphics() override {}

 private:
  platform::Rect picture_;
  platform::FrameScaler scaler_;
  platform::ShownFrame shown_;
  std::vector<uint32_t> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "scale_in_memory: %s\n", error->c_str());
    return 2;
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  const bool four_three = line.settings.display.four_three;
  platform::EmulatedMachine machine(line.settings, std::make_unique<platform::RealClock>(),
                                    std::make_unique<MemoryBackend>(four_three), {},
                                    std::make_unique<platform::SilentConsole>(),
                                    platform::InstallQuitSignals(), nullptr);
  InstallMachine(machine);
  SetQuitHandler(ShowExitScreen);
  RunDisplay(line.number_text, line.cycle_limit, {line.scheme, line.calm});
}
