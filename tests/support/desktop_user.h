// SPDX-License-Identifier: MIT
// An unprivileged system user of the test's own for the desktop daemons that
// refuse to work as root (xscreensaver launches no hacks as root; a Wayland
// compositor wants a user's session), removed again with it, and a scratch
// folder: a copy of vgaflow, since the user may not read the build tree, and a
// home that the user owns.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

class DesktopUser {
 public:
  // Whether the user can be made here: as root, with useradd, userdel and runuser.
  static bool Available();

  // Whether the user may log in (over SSH, with a key) or not at all.
  enum class Login { Never, ByKey };

  // Creates the user, named after this process, and the scratch folder;
  // throws std::runtime_error when either cannot be made.
  explicit DesktopUser(Login login = Login::Never);
  DesktopUser(const DesktopUser&) = delete;
  DesktopUser& operator=(const DesktopUser&) = delete;
  // Removes the user; its processes must have ended.
  ~DesktopUser();

  const std::string& Name() const { return name_; }
  const std::filesystem::path& Scratch() const { return scratch_.Path(); }
  std::filesystem::path Home() const { return Scratch() / "home"; }
  // The copy of vgaflow that the user may run.
  std::string Binary() const { return scratch_ / "vgaflow"; }
  // A folder the user owns alone, as XDG_RUNTIME_DIR wants it.
  std::filesystem::path MakePrivateFolder(const std::string& name) const;

  // runuser's command line for running command as the user with only HOME,
  // PATH, the sanitizers' options and the NAME=VALUE entries of environment.
  std::vector<std::string> As(const std::vector<std::string>& environment,
                              const std::vector<std::string>& command) const;
  // Runs a shell command as the user, its output dropped; its exit code.
  int Run(const std::vector<std::string>& environment, const std::string& command) const;
  // Starts command as the user with its output going to the file log; its pid.
  // The words of wrapper, run as root, come before runuser's command line, such
  // as a namespace of its own.
  pid_t Start(const std::vector<std::string>& environment, const std::vector<std::string>& command,
              const std::filesystem::path& log, const std::vector<std::string>& wrapper = {}) const;

 private:
  std::string name_;
  ScratchDirectory scratch_;
};
