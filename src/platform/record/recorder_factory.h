// SPDX-License-Identifier: MIT
// Picks the recorder that a --record name asks for, by its extension.
#pragma once

#include <memory>

#include "platform/machine/recorder.h"
#include "platform/settings.h"

namespace platform {

// Throws PlatformError for a name it cannot record to.
std::unique_ptr<Recorder> CreateRecorder(const Settings& settings);

}  // namespace platform
