// What the recording tests share: running programs as a user would, a
// scratch directory, and reading back the PNG frames that serve as reference.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace recording_test {

struct Command {
  std::vector<std::string> arguments;  // the program first, looked up on PATH
  std::optional<std::string> path;     // PATH for the program, when not ours
  int64_t file_size_limit_bytes = 0;   // 0: none; above it writes fail as on a full disk
};

struct Outcome {
  int exit_code = -1;  // -1 when killed by a signal
  std::string standard_output;
  std::string standard_error;
};

// Runs a command without a controlling terminal, so that the exit screen
// goes to standard output, and waits for it.
Outcome Run(const Command& command);
Outcome Run(std::vector<std::string> arguments);
// Runs vgaflow headless from a fixed start with these further arguments.
Outcome RunVgaflow(std::vector<std::string> arguments, const Command& settings = {});

// Whether a program of this name is on PATH.
bool OnPath(const std::string& program);

// A directory of its own for one test, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names of the files in it, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

using Rgb = std::array<uint8_t, 3>;

// A frame read back from an indexed PNG, as colours.
struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgb> pixels;
  // The same picture with every pixel repeated scale times across and down.
  RgbImage Enlarged(int32_t scale) const;
};

RgbImage ReadIndexedPng(const std::string& path);

}  // namespace recording_test
