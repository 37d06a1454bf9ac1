// SPDX-License-Identifier: MIT
// Builds the machine for a run on a web page: the canvas backend, the page's
// clock and its text screen. There are no recorders and no signals here.
#pragma once

#include <memory>

#include "platform/machine/emulated_machine.h"
#include "platform/settings.h"

namespace platform {

// Throws PlatformError when the page lacks what the backend draws on.
std::unique_ptr<EmulatedMachine> CreateWebMachine(const Settings& settings);

}  // namespace platform
