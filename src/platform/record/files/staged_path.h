// SPDX-License-Identifier: MIT
// A recording's output name, staged: the output is made in a file of our own
// beside the target and renamed over it only once it is complete, so a failed
// or interrupted recording never leaves a file that looks whole, and nothing
// already at either name is ever opened, followed or truncated.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace platform {

class StagedPath {
 public:
  // The staged file's name in the target's folder, a new one each call.
  using NameSource = std::function<std::string()>;

  // Opens the target's folder and holds it, so that the staged file, the
  // rename and the clean-up all happen in that folder even when it is moved
  // or its name is taken over during the run. Refuses a target that cannot be
  // replaced: one that is there but not a regular file (a folder, a link, a
  // FIFO, a device), or another user's file in a folder where only a file's
  // owner may replace it (/tmp). Creates the staged file at once, so that a
  // name that cannot be written is found before anything is recorded. Names
  // for it come from names, at random when none is given; one that is taken
  // is never touched and the next is tried. Throws OutputError.
  explicit StagedPath(std::string target, const NameSource& names = {})
      : StagedPath(-1, std::move(target), names) {}
  // The same in a folder already held open: folder_fd, on target's folder,
  // or -1 to open it here.
  StagedPath(int folder_fd, std::string target, const NameSource& names = {});
  StagedPath(const StagedPath&) = delete;
  StagedPath& operator=(const StagedPath&) = delete;
  // Removes the staged file unless Commit kept it.
  ~StagedPath();

  const std::string& Target() const { return target_; }
  // The staged file, as a path.
  std::string Temporary() const { return folder_ + temporary_; }
  // The staged file, open for writing; it stays ours until Commit.
  int Descriptor() const { return fd_; }
  // A stream of its own on the staged file, or null; it is closed before Commit.
  std::FILE* NewStream() const;
  // Renames the complete staged file over the target and gives it a new
  // file's permissions. Where the target can no longer be replaced, the
  // recording is kept under the first free name beside it (NAME-1.gif for
  // NAME.gif), which the OutputError then names; throws OutputError.
  void Commit();

 private:
  // Keeps the staged file under the first free name beside the target, and
  // throws the OutputError that says so, or only why when it cannot.
  [[noreturn]] void KeepBeside(const std::string& why);
  // Gives the file at its final name a new file's permissions and closes it.
  void Finish(const std::string& name);

  const std::string target_;
  std::string folder_;  // the target's folder, with its slash, or nothing
  std::string leaf_;    // the target's name in it
  int folder_fd_ = -1;
  std::string temporary_;  // the staged file's name in the folder
  int fd_ = -1;
  int entry_ = -1;  // its entry in the list of files to remove on a fatal exit
  bool kept_ = false;
};

// Removes the staged file of every output not yet committed. Safe in a signal
// handler, at any moment; registered as a fatal-exit hook by the first staged
// output.
void AbandonStagedOutputs();

// Opens folder (with or without its final separator) to be held for the
// staged files' calls; -1 with errno set when it cannot.
int OpenFolder(const std::string& folder);
// Closes a folder OpenFolder opened, keeping errno.
void CloseFolder(int folder_fd);

// Makes path an empty file of ours, never following a link that is there;
// false with errno set when it cannot (EEXIST when something is there).
bool CreateEmptyFile(const std::string& path);
// Removes the file at path, keeping errno.
void RemoveFile(const std::string& path);

// The one line for an output that cannot be written, from errno; an OutputError.
[[noreturn]] void ThrowCannotWrite(const std::string& path);

}  // namespace platform
