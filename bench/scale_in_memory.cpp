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

#include "app/options.h"
#include "app/start.h"
#include "platform/console/silent_console.h"
#include "platform/machine/emulated_machine.h"
#include "platform/picture/picture_fit.h"
#include "platform/posix/signals.h"
#include "platform/window/picture_painter.h"

namespace {

constexpr int32_t ScreenWidth = 1280;
constexpr int32_t ScreenHeight = 1024;

// The root window's drawing without the window: the frame's colours as
// 24-bit pixels, its changes scaled into a picture in memory.
class MemoryBackend final : public platform::Backend {
 public:
  explicit MemoryBackend(platform::PictureShape shape)
      : picture_(platform::FitPicture(ScreenWidth, ScreenHeight, shape)),
        painter_(picture_.width, picture_.height),
        pixels_(static_cast<size_t>(picture_.width) * picture_.height) {}

  bool RealTime() const override { return true; }
  void OpenGraphics() override { whole_ = true; }
  void Present(const platform::Frame& frame) override {
    painter_.Paint(
        frame, whole_,
        [](const platform::EightBitRgb& colour) {
          return uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
        },
        reinterpret_cast<uint8_t*>(pixels_.data()), picture_.width * 4);
    whole_ = false;
  }
  bool PollInput(platform::KeyBuffer&) override { return false; }
  void CloseGraphics() override {}

 private:
  platform::Rect picture_;
  platform::PicturePainter painter_;
  bool whole_ = true;
  std::vector<uint32_t> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "scale_in_memory: %s\n", error->c_str());
    return UsageError;
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  return StartDisplay(line, [&line] {
    const platform::MachineOptions options{line.settings.refresh, line.settings.start_time_cs,
                                           line.settings.frame_limit};
    return std::make_unique<platform::EmulatedMachine>(
        options, std::make_unique<platform::RealClock>(),
        std::make_unique<MemoryBackend>(
            platform::ShapeOnScreen(line.settings.aspect, line.settings.scale)),
        std::vector<std::unique_ptr<platform::Recorder>>{},
        std::make_unique<platform::SilentConsole>(), platform::InstallQuitSignals(), nullptr);
  });
}
