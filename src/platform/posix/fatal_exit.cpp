// SPDX-License-Identifier: MIT
#include "platform/posix/fatal_exit.h"

#include <array>
#include <cstddef>
#include <stdexcept>

namespace platform {

namespace {

// A plain array, never destroyed: a quit signal may arrive while exit() runs
// the static destructors, and its handler still reads the hooks.
constexpr std::size_t MaxFatalExitHooks = 8;
std::array<FatalExitHook, MaxFatalExitHooks> hooks{};
std::size_t hook_count = 0;

}  // namespace

void AddFatalExitHook(FatalExitHook hook) {
  for (std::size_t i = 0; i < hook_count; ++i) {
    if (hooks[i] == hook) {
      return;
    }
  }
  if (hook_count == hooks.size()) {
    throw std::logic_error("too many fatal-exit hooks");
  }
  hooks[hook_count] = hook;
  ++hook_count;
}

void RunFatalExitHooks() {
  for (std::size_t i = 0; i < hook_count; ++i) {
    hooks[i]();
  }
}

}  // namespace platform
