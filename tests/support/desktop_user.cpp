// SPDX-License-Identifier: MIT
#include "support/desktop_user.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/run_program.h"

namespace {

// Runs command until it succeeds, at most timeout: useradd and userdel fail
// while another one holds the lock on the user database, userdel while the
// user's last processes end.
bool Retried(const std::string& command, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::system(command.c_str()) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Ends what the user still runs (a daemon's helpers outlive it), so that
// nothing of a removed user runs on under a user id the next one may get.
void RemoveUser(const std::string& name) {
  std::system(("pkill -KILL -u " + name + " >/dev/null 2>&1").c_str());
  if (!Retried("userdel " + name + " >/dev/null 2>&1", std::chrono::seconds(5))) {
    std::system(("userdel --force " + name + " >/dev/null 2>&1").c_str());
  }
}

constexpr std::string_view Prefix = "vgaflow-test-";

std::string UniqueName() {
  static std::atomic<int> made{0};
  return std::string(Prefix) + std::to_string(getpid()) + "-" + std::to_string(made++);
}

// Removes the users of test processes that are gone, killed before they
// could remove their own.
void RemoveStaleUsers() {
  std::ifstream accounts("/etc/passwd");
  for (std::string line; std::getline(accounts, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (!name.starts_with(Prefix)) {
      continue;
    }
    const long pid = std::strtol(name.c_str() + Prefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      RemoveUser(name);
    }
  }
}

// Where runuser is: callers may start the command line without a PATH search.
std::string RunuserPath() {
  for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return "runuser";
}

}  // namespace

bool DesktopUser::Available() {
  return geteuid() == 0 && std::system("command -v runuser useradd userdel >/dev/null 2>&1") == 0;
}

DesktopUser::DesktopUser(Login login) : name_(UniqueName()) {
  RemoveStaleUsers();
  const std::string& user = name_;
  // A login runs commands through the user's shell, and an account whose
  // password is locked ('!') may not log in at all; one with none ('*') by key.
  const std::string account =
      login == Login::ByKey ? "--shell /bin/sh --password '*' --home-dir " + Quoted(Home().string())
                            : "--shell /usr/sbin/nologin";
  if (!Retried("useradd --system --no-create-home " + account + " " + user + " >/dev/null 2>&1",
               std::chrono::seconds(15))) {
    throw std::runtime_error("cannot create the user " + user);
  }
  try {
    // The user passes through the scratch folder to its home and the binary.
    chmod(Scratch().c_str(), 0755);
    std::filesystem::copy_file(VGAFLOW_BINARY, Binary());
    chmod(Binary().c_str(), 0755);
    std::filesystem::create_directory(Home());
    if (std::system(("chown " + user + " " + Quoted(Home().string())).c_str()) != 0) {
      throw std::runtime_error("cannot give the user a home");
    }
  } catch (...) {
    RemoveUser(user);
    throw;
  }
}

DesktopUser::~DesktopUser() {
  RemoveUser(name_);
}

std::filesystem::path DesktopUser::MakePrivateFolder(const std::string& name) const {
  std::filesystem::path folder = Scratch() / name;
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0700);
  if (std::system(("chown " + name_ + " " + Quoted(folder.string())).c_str()) != 0) {
    throw std::runtime_error("cannot give the user " + folder.string());
  }
  return folder;
}

std::vector<std::string> DesktopUser::As(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& command) const {
  std::vector<std::string> line = {RunuserPath(),
                                   "-u",
                                   name_,
                                   "--",
                                   "env",
                                   "-i",
                                   "PATH=/usr/local/bin:/usr/bin:/bin",
                                   "HOME=" + Home().string()};
  // A sanitized build reads its options (the leak suppressions) from there.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      line.push_back(std::string(name) + "=" + value);
    }
  }
  line.insert(line.end(), environment.begin(), environment.end());
  line.insert(line.end(), command.begin(), command.end());
  return line;
}

int DesktopUser::Run(const std::vector<std::string>& environment,
                     const std::string& command) const {
  std::string line;
  for (const std::string& word : As(environment, {"sh", "-c", command})) {
    line += Quoted(word) + " ";
  }
  return std::system((line + ">/dev/null 2>&1").c_str());
}

pid_t DesktopUser::Start(const std::vector<std::string>& environment,
                         const std::vector<std::string>& command, const std::filesystem::path& log,
                         const std::vector<std::string>& wrapper) const {
  std::vector<std::string> line = wrapper;
  const std::vector<std::string> as_user = As(environment, command);
  line.insert(line.end(), as_user.begin(), as_user.end());
  std::vector<char*> argv;
  argv.reserve(line.size() + 1);
  for (std::string& word : line) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}
