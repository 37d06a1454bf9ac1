// SPDX-License-Identifier: MIT
// A recording's output name, staged: the output is made in a file of our own
// beside the target and renamed over it only once it is complete, so a failed
// or interrupted recording never leaves a file that looks whole, and nothing
// already at either name is ever opened, followed or truncated.
#pragma once

#include <string>

namespace platform {

class StagedPath {
 public:
  // Refuses a target that is there but not a regular file (a folder, a link,
  // a FIFO, a device) and creates the staged file at once, so that a name that
  // cannot be written is found before anything is recorded; throws OutputError.
  explicit StagedPath(std::string target);
  StagedPath(const StagedPath&) = delete;
  StagedPath& operator=(const StagedPath&) = delete;
  // Removes the staged file unless Commit succeeded.
  ~StagedPath();

  const std::string& Target() const { return target_; }
  const std::string& Temporary() const { return temporary_; }
  // The staged file, open for writing; it stays ours until Commit.
  int Descriptor() const { return fd_; }
  // Gives the complete staged file a new file's permissions and renames it
  // over the target; throws OutputError.
  void Commit();

 private:
  const std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// Removes the staged file of every output not yet committed; registered as
// a fatal-exit hook by the first staged output.
void AbandonStagedOutputs();

// The one line for an output that cannot be written, from errno; an OutputError.
[[noreturn]] void ThrowCannotWrite(const std::string& path);

}  // namespace platform
