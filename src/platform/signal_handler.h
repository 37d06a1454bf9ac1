// Installing a signal handler the way the platform's handlers want it.
#pragma once

namespace platform {

// Installs handler for signal_number with nothing masked and without
// SA_RESTART, so that sleeps and reads wake up; flags adds others.
void InstallSignalHandler(int signal_number, void (*handler)(int), int flags = 0);

}  // namespace platform
