// SPDX-License-Identifier: MIT
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

constexpr int StartTimeoutMs = 20'000;

}  // namespace

bool XvfbServer::Installed() {
  return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

XvfbServer::XvfbServer(int depth_bits, bool any_user, int width, int height, bool shared_memory) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test, also when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
      _exit(127);
    }
    close(pipe_fds[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    const std::string fd = std::to_string(pipe_fds[1]);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth_bits);
    // -r: no auto-repeat, so a key a test sends is pressed once, however late
    // its release comes on a loaded machine. -noreset: a server resets when
    // its last client leaves and drops a client connecting meanwhile, so a
    // program started while a test's probe disconnects would find no display.
    std::vector<const char*> arguments = {"Xvfb",      "-displayfd",   fd.c_str(), "-screen",
                                          "0",         screen.c_str(), "-r",       "-noreset",
                                          "-nolisten", "tcp"};
    if (any_user) {
      arguments.push_back("-ac");
    }
    if (!shared_memory) {
      arguments.insert(arguments.end(), {"-extension", "MIT-SHM"});
    }
    arguments.push_back(nullptr);
    execvp("Xvfb", const_cast<char* const*>(arguments.data()));
    _exit(127);
  }
  close(pipe_fds[1]);
  // Xvfb writes the number of the display it took once it accepts clients.
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  while (poll(&ready, 1, StartTimeoutMs) > 0) {
    char c = 0;
    if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') {
      break;
    }
    number += c;
  }
  close(pipe_fds[0]);
  if (number.empty()) {
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool SendCloseRequest(const std::string& display_name, unsigned long window) {
  Display* const display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    return false;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return true;
}
