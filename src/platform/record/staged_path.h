// SPDX-License-Identifier: MIT
// A recording's output name, staged: the output is made under a temporary
// name beside the target and renamed into place only once it is complete, so
// a failed or interrupted recording never leaves a file that looks whole.
#pragma once

#include <string>

namespace platform {

class StagedPath {
 public:
  // Creates the temporary file at once, so that a name that cannot be written
  // is found before anything is recorded; throws OutputError.
  explicit StagedPath(std::string target);
  StagedPath(const StagedPath&) = delete;
  StagedPath& operator=(const StagedPath&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~StagedPath();

  const std::string& Target() const { return target_; }
  const std::string& Temporary() const { return temporary_; }
  // Renames the complete temporary file to the target; throws PlatformError.
  void Commit();

 private:
  const std::string target_;
  const std::string temporary_;
  bool committed_ = false;
};

// Removes the temporary file of every output not yet committed; registered as
// a fatal-exit hook by the first staged output.
void AbandonStagedOutputs();

// The one line for an output that cannot be written, from errno; an OutputError.
[[noreturn]] void ThrowCannotWrite(const std::string& path);

}  // namespace platform
