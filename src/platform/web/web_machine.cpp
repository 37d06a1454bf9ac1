// SPDX-License-Identifier: MIT
#include "platform/web/web_machine.h"

#include <csignal>
#include <utility>
#include <vector>

#include "platform/console/text_mode_console.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_clock.h"

namespace platform {

namespace {

// Nothing on a page sends a signal: the tab closes and takes the program with it.
constexpr std::sig_atomic_t NeverInterrupted = 0;

}  // namespace

std::unique_ptr<EmulatedMachine> CreateWebMachine(const Settings& settings) {
  auto backend = std::make_unique<WebBackend>();
  auto console = std::make_unique<TextModeConsole>(*backend, NeverInterrupted);
  const MachineOptions options{settings.refresh, settings.start_time_cs, settings.frame_limit};
  return std::make_unique<EmulatedMachine>(
      options, std::make_unique<WebClock>(), std::move(backend),
      std::vector<std::unique_ptr<Recorder>>(), std::move(console), NeverInterrupted, nullptr);
}

}  // namespace platform
