// SPDX-License-Identifier: MIT
#include "platform/posix/fatal_exit.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

std::vector<FatalExitHook>& Hooks() {
  static std::vector<FatalExitHook> hooks;
  return hooks;
}

}  // namespace

void AddFatalExitHook(FatalExitHook hook) {
  if (std::find(Hooks().begin(), Hooks().end(), hook) == Hooks().end()) {
    Hooks().push_back(hook);
  }
}

void RunFatalExitHooks() {
  for (const FatalExitHook hook : Hooks()) {
    hook();
  }
}

}  // namespace platform
