// SPDX-License-Identifier: MIT
// The screen saver's settings, kept in HKCU\Software\vgaflow: the divisor's
// text as typed (Divisor) and the calm choice (Calm, a DWORD 0 or 1), and the
// dialog that changes them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SaverSettings {
  std::string divisor;  // the number's text, read by the number's rule; empty: none
  bool calm = false;
};

// What is kept, or the defaults where nothing is.
SaverSettings ReadSaverSettings();

// Throws PlatformError when the settings cannot be kept.
void WriteSaverSettings(const SaverSettings& settings);

// The settings dialog, owned by owner (0: none). OK keeps what it shows;
// Cancel, Escape and closing keep what was there. Throws PlatformError when
// the dialog cannot open or its choice cannot be kept.
void RunSaverSettingsDialog(uintptr_t owner);

}  // namespace platform
