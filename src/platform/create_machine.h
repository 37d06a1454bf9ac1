// SPDX-License-Identifier: MIT
// Builds the machine for a run: resolves --backend once, picks the clock that
// goes with it and opens the recorder.
#pragma once

#include <memory>

#include "platform/machine/emulated_machine.h"
#include "platform/settings.h"

namespace platform {

// Throws PlatformError when the chosen backend cannot start or the recording cannot be made.
std::unique_ptr<EmulatedMachine> CreateMachine(const Settings& settings);

}  // namespace platform
