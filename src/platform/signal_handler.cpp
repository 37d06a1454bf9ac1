/*
 * Installs a handler through sigaction; its run adds only its own signal to the blocked ones,
 * unless flags holds SA_NODEFER.
 */
#include "platform/signal_handler.h"

#include <csignal>

namespace platform {

void InstallSignalHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace platform
