// SPDX-License-Identifier: MIT
// ffmpeg.exe on Windows: found on PATH by us, never through a shell, and
// started with CreateProcessW on a command line quoted by the rules its
// parser reads, with no console (so that Ctrl+C and the console's close reach
// only us), its standard input a pipe of the frames and its standard error a
// pipe read on a thread of its own.
#include <windows.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/posix/fatal_exit.h"
#include "platform/record/video/ffmpeg_process.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

constexpr DWORD FramesPipeBytes = 1 << 20;
constexpr size_t LongestMessage = 4096;
// How long a fatal exit waits for an ended ffmpeg to let go of its file.
constexpr DWORD EndWaitMs = 2000;

// The ffmpeg processes running, for a fatal exit. Never destroyed: a crash
// or a second Ctrl+C may come while exit() runs the static destructors.
std::vector<HANDLE>& Running() {
  static auto& running = *new std::vector<HANDLE>;
  return running;
}

// Windows removes no file that another process holds open: a fatal exit ends
// every ffmpeg first, and then removes the staged files again.
void EndFfmpegOnFatalExit() {
  for (HANDLE const process : Running()) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, EndWaitMs);
  }
  AbandonStagedOutputs();
}

[[noreturn]] void ThrowCannotStart(DWORD error) {
  throw OutputError("--record: cannot start ffmpeg.exe: " + WindowsErrorText(error));
}

// ffmpeg.exe in the first folder of PATH that holds one. Unlike CreateProcessW's
// own search, neither our folder nor the current one is looked in.
std::optional<std::wstring> FindOnPath() {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) {
      end = path.size();
    }
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (folder.empty()) {
      continue;
    }
    if (folder.back() != L'\\' && folder.back() != L'/') {
      folder += L'\\';
    }
    const std::wstring candidate = folder + L"ffmpeg.exe";
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

void CloseAll(std::initializer_list<HANDLE> handles) {
  for (HANDLE const handle : handles) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
}

}  // namespace

std::string FfmpegOutputName(const StagedPath& output) {
  const std::wstring staged = WideText(output.Temporary());
  const DWORD size = GetFullPathNameW(staged.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(staged.c_str(), size, full.data(), nullptr);
  if (size == 0 || length == 0 || length >= size) {
    ThrowCannotStart(GetLastError());
  }
  full.resize(length);
  return "file:" + NarrowText(full);
}

FfmpegProcess::FfmpegProcess(std::vector<std::string> arguments, const StagedPath& output) {
  const std::optional<std::wstring> program = FindOnPath();
  if (!program) {
    throw OutputError("--record=" + output.Target() +
                      ": needs ffmpeg.exe, which is not on PATH; install it, or record to .y4m");
  }
  std::vector<std::wstring> line = {*program};
  for (const std::string& argument : arguments) {
    line.push_back(WideText(argument));
  }
  std::wstring command_line = CommandLineOf(line);

  // Only the child's ends are inheritable, and only they are handed on.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE frames_read = nullptr;
  HANDLE messages_write = nullptr;
  if (CreatePipe(&frames_read, &frames_, &inherited, FramesPipeBytes) == 0) {
    ThrowCannotStart(GetLastError());
  }
  if (CreatePipe(&messages_, &messages_write, &inherited, 0) == 0) {
    const DWORD error = GetLastError();
    CloseAll({frames_read, frames_});
    ThrowCannotStart(error);
  }
  HANDLE const nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, 0, nullptr);
  SetHandleInformation(frames_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(messages_, HANDLE_FLAG_INHERIT, 0);
  std::array<HANDLE, 3> handed = {frames_read, nowhere, messages_write};

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list(list_size);
  auto* const attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = frames_read;
  startup.StartupInfo.hStdOutput = nowhere;
  startup.StartupInfo.hStdError = messages_write;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  const bool ready =
      nowhere != INVALID_HANDLE_VALUE &&
      InitializeProcThreadAttributeList(attributes, 1, 0, &list_size) != 0 &&
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                sizeof(handed), nullptr, nullptr) != 0;
  const bool created =
      ready && CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                              DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                              &startup.StartupInfo, &started) != 0;
  const DWORD error = GetLastError();
  if (ready) {
    DeleteProcThreadAttributeList(attributes);
  }
  CloseAll({frames_read, nowhere, messages_write});
  if (!created) {
    CloseAll({frames_, messages_});
    frames_ = messages_ = nullptr;
    ThrowCannotStart(error);
  }
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  AddFatalExitHook(EndFfmpegOnFatalExit);
  Running().push_back(process_);
  reader_ = std::thread([this] {
    std::array<char, LongestMessage> buffer{};
    DWORD got = 0;
    while (ReadFile(messages_, buffer.data(), buffer.size(), &got, nullptr) != 0 && got > 0) {
      spoke_ = true;
      messages_tail_.append(buffer.data(), got);
      if (messages_tail_.size() > 2 * LongestMessage) {
        messages_tail_.erase(0, messages_tail_.size() - LongestMessage);
      }
    }
  });
}

FfmpegProcess::~FfmpegProcess() {
  End();
  CloseHandle(messages_);
}

void FfmpegProcess::End() {
  if (process_ != nullptr) {
    // Its file is removed anyway.
    TerminateProcess(process_, 1);
  }
  Wait();
}

bool FfmpegProcess::Send(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), FramesPipeBytes));
    if (frames_ == nullptr || WriteFile(frames_, bytes.data(), chunk, &written, nullptr) == 0) {
      return false;
    }
    bytes = bytes.subspan(written);
  }
  return true;
}

bool FfmpegProcess::Wait() {
  if (frames_ != nullptr) {
    CloseHandle(frames_);
    frames_ = nullptr;
  }
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(process_, &exit_code_) == 0) {
      TerminateProcess(process_, 1);
      exit_code_ = STILL_ACTIVE;
    }
    std::erase(Running(), process_);
    CloseHandle(process_);
    process_ = nullptr;
  }
  // Its standard error ends with it.
  if (reader_.joinable()) {
    reader_.join();
  }
  return exit_code_ == 0;
}

bool FfmpegProcess::Spoke() const {
  return spoke_;
}

std::string FfmpegProcess::LastMessage() const {
  std::string message = messages_tail_;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  message.erase(0, message.find_last_of('\n') + 1);
  if (message.empty()) {
    message = exit_code_ == STILL_ACTIVE ? "its end could not be waited for"
                                         : "exit status " + std::to_string(exit_code_);
  }
  return message;
}

}  // namespace platform
