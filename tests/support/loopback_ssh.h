// SPDX-License-Identifier: MIT
// A real SSH link on this machine: sshd on a free loopback port with host and
// user keys made for it, which lets one unprivileged user of the test's own
// log in, and the ssh command line that logs in with a terminal.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/desktop_user.h"

class LoopbackSsh {
 public:
  // Whether it can run here: as root, with sshd, ssh and ssh-keygen.
  static bool Available();

  // Makes the user, the keys and the server, and waits until it takes
  // connections; throws std::runtime_error when any of it fails.
  LoopbackSsh();
  LoopbackSsh(const LoopbackSsh&) = delete;
  LoopbackSsh& operator=(const LoopbackSsh&) = delete;
  // Stops the server; the user goes with it once its sessions have ended.
  ~LoopbackSsh();

  const DesktopUser& User() const { return user_; }
  // A shell command that runs remote_command (shell words) as the user on a
  // terminal of its own at the other end of the link, with the sanitizers'
  // options of this process.
  std::string Client(const std::string& remote_command) const;

 private:
  std::filesystem::path Keys() const { return user_.Scratch() / "keys"; }
  bool Start(int port);

  DesktopUser user_;
  int port_ = 0;
  pid_t server_ = -1;
};
