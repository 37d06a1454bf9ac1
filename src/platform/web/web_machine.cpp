// SPDX-License-Identifier: MIT
#include "platform/web/web_machine.h"

#include <csignal>
#include <vector>

#include "platform/web/page_console.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_clock.h"

namespace platform {

namespace {

// Nothing on a page sends a signal: the tab closes and takes the program with it.
constexpr std::sig_atomic_t NeverInterrupted = 0;

}  // namespace

std::unique_ptr<EmulatedMachine> CreateWebMachine(const Settings& settings) {
  return std::make_unique<EmulatedMachine>(
      settings, std::make_unique<WebClock>(), std::make_unique<WebBackend>(),
      std::vector<std::unique_ptr<Recorder>>(), std::make_unique<PageConsole>(), NeverInterrupted,
      nullptr);
}

}  // namespace platform
