/*
 * Starts child programs and captures their output and exit status, makes temporary directories for
 * tests, and turns PNG files into RGB pixels. The other two launching functions only build a
 * Command and pass it to the Run that forks. That one drains standard output to its end before it
 * waits for the child, then reads standard error back from a temporary file. Failures to set up a
 * pipe, directory or image are thrown as runtime_error, while a program that cannot be started
 * shows up as exit code 127.
 */
#include "recording_support.h"

#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace recording_test {

namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // A read may return only part of the data, so this goes on until end of file; a read error other
  // than EINTR also ends it, with the text so far.
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

Outcome Run(const Command& command) {
  // Standard error goes to a file, so that reading one stream never blocks the other.
  std::FILE* errors = std::tmpfile();
  int output[2];
  if (errors == nullptr || pipe(output) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(output[1], STDOUT_FILENO);
    dup2(fileno(errors), STDERR_FILENO);
    close(output[0]);
    close(output[1]);
    // Both the limit and the ignored signal survive execvp. The limit also holds for the standard
    // error file, but not for the pipe.
    if (command.file_size_limit_bytes > 0) {
      const rlimit limit{static_cast<rlim_t>(command.file_size_limit_bytes),
                         static_cast<rlim_t>(command.file_size_limit_bytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
      // Ignored, so that writes past the limit fail with an error as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
    }
    // Set before execvp, which searches this PATH for the program.
    if (command.path) {
      setenv("PATH", command.path->c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp failed; _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  // While the parent holds a write end, ReadAll would never see end of file.
  close(output[1]);
  Outcome outcome;
  // Read before waitpid: a child that fills the pipe would otherwise block for good.
  outcome.standard_output = ReadAll(output[0]);
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child shares this file offset and left it at the end of what it wrote.
  std::rewind(errors);
  outcome.standard_error = ReadAll(fileno(errors));
  std::fclose(errors);
  return outcome;
}

Outcome Run(std::vector<std::string> arguments) {
  Command command;
  command.arguments = std::move(arguments);
  return Run(command);
}

Outcome RunVgaflow(std::vector<std::string> arguments, const Command& settings) {
  Command command = settings;
  // Replaces any arguments in settings; only its PATH and size limit carry over.
  command.arguments = {VGAFLOW_BINARY, "--backend=headless", "--start-time=12:00:00.00"};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return Run(command);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "" : path;
  size_t start = 0;
  while (start <= directories.size()) {
    // The last entry has no colon, so npos is cut to the size: "/bin:/usr" gives ends 4 and 9,
    // then start 10 stops the loop.
    const size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vgaflow-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Taking an error code keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

RgbImage RgbImage::Enlarged(int32_t scale) const {
  RgbImage large{width * scale, height * scale, {}};
  large.pixels.reserve(static_cast<size_t>(large.width) * static_cast<size_t>(large.height));
  for (int32_t y = 0; y < large.height; ++y) {
    for (int32_t x = 0; x < large.width; ++x) {
      // Integer division picks the source pixel: with width 2 and scale 3, x 5 and y 4 give 1 * 2
      // + 1, index 3.
      large.pixels.push_back(pixels[static_cast<size_t>((y / scale) * width + x / scale)]);
    }
  }
  return large;
}

RgbImage ReadIndexedPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    throw std::runtime_error("cannot read " + path);
  }
  // Set between the two read calls, so libpng turns palette indices into three bytes a pixel,
  // matching Rgb.
  image.format = PNG_FORMAT_RGB;
  RgbImage result{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), {}};
  result.pixels.resize(static_cast<size_t>(image.width) * image.height);
  // Row stride 0 means tightly packed rows, as pixels holds them.
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot decode " + path);
  }
  return result;
}

}  // namespace recording_test
