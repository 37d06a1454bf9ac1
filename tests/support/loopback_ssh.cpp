// SPDX-License-Identifier: MIT
#include "support/loopback_ssh.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

// Runs a private sshd on the loopback address and builds the ssh command that logs in to it. The
// constructor makes the keys in the user's scratch directory, then tries up to three ports; Start
// forks the server and polls until it accepts a connection or ends. port_ and server_ are set only
// by a successful Start, and Client and the destructor rely on them.
constexpr const char* Server = "/usr/sbin/sshd";
// Holds for each attempt, so three silent ones take about 45 seconds.
constexpr auto StartPatience = std::chrono::seconds(15);

int Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port nobody listens on now, as the kernel picks one.
int FreePort() {
  // Binding to port 0 makes the kernel choose, and getsockname tells which it chose. Closing the
  // socket frees the port for sshd; 0 is returned on failure.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

bool LoopbackSsh::Available() {
  return DesktopUser::Available() && access(Server, X_OK) == 0 &&
         Run("command -v ssh ssh-keygen") == 0;
}

LoopbackSsh::LoopbackSsh() : user_(DesktopUser::Login::ByKey) {
  std::filesystem::create_directory(Keys());
  const std::string keys = Quoted(Keys().string());
  // The && chain stops at the first failure. The copy makes the user's public key the one key the
  // server accepts.
  if (Run("ssh-keygen -q -t ed25519 -N '' -f " + keys +
          "/host && ssh-keygen -q -t ed25519 -N '' -f " + keys + "/user && cp " + keys +
          "/user.pub " + keys + "/authorized_keys") != 0) {
    throw std::runtime_error("cannot make the keys");
  }
  // sshd reads this file with the user's rights, so others than its owner need read access.
  chmod((Keys() / "authorized_keys").c_str(), 0644);
  // Where the server's unprivileged half runs; the package's service makes it at boot.
  mkdir("/run/sshd", 0755);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Start(FreePort())) {
      return;
    }
  }
  throw std::runtime_error(
      "sshd did not start: " +
      std::string(
          std::istreambuf_iterator<char>(std::ifstream(user_.Scratch() / "sshd.log").rdbuf()), {}));
}

// Another program may take the port between FreePort and the server's bind:
// then the server ends, and the caller tries another.
bool LoopbackSsh::Start(int port) {
  // -D keeps sshd in the foreground, so the forked pid remains the server's; -e sends its messages
  // to stderr, which goes to the log; -f /dev/null leaves out the machine's own configuration.
  const std::vector<std::string> words = {
      Server,
      "-D",
      "-e",
      "-f",
      "/dev/null",
      "-p",
      std::to_string(port),
      "-h",
      (Keys() / "host").string(),
      "-o",
      "ListenAddress=127.0.0.1",
      "-o",
      "AuthorizedKeysFile=" + (Keys() / "authorized_keys").string(),
      "-o",
      "AllowUsers=" + user_.Name(),
      "-o",
      "PasswordAuthentication=no",
      "-o",
      "KbdInteractiveAuthentication=no",
      "-o",
      "StrictModes=no",
      "-o",
      "PidFile=none",
      "-o",
      "PrintMotd=no",
      "-o",
      "PrintLastLog=no",
  };
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) {
    // These pointers refer into words, which must stay unchanged until execv has run.
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  const std::string log = (user_.Scratch() / "sshd.log").string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Appending keeps the messages of earlier attempts for the constructor's exception. The copies
    // made by dup2 do not inherit close-on-exec, so they survive execv.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers inherited from the test
    // process.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + StartPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    // Also reaps a server that ended early, so a failed attempt leaves no zombie.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return false;
    }
    if (Accepts(port)) {
      port_ = port;
      server_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return false;
}

LoopbackSsh::~LoopbackSsh() {
  // user_ is destroyed after this body, so the server has been reaped before its user goes.
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

std::string LoopbackSsh::Client(const std::string& remote_command) const {
  std::string environment;
  // A sanitized build reads its options (the leak suppressions) from there.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment += std::string(name) + "=" + Quoted(value) + " ";
    }
  }
  // sshd does not hand on the client's environment, so env sets the options at the far end. Their
  // values are quoted for the remote shell, and the whole command once more for the local one.
  const std::string remote =
      environment.empty() ? remote_command : "env " + environment + remote_command;
  // -tt forces a terminal even when ssh's own input is none, and BatchMode makes it fail rather
  // than wait for an answer.
  return "ssh -tt -F /dev/null -i " + Quoted((Keys() / "user").string()) + " -p " +
         std::to_string(port_) +
         " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes"
         " -o IdentitiesOnly=yes -o LogLevel=ERROR " +
         user_.Name() + "@127.0.0.1 " + Quoted(remote);
}
