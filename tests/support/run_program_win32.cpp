// SPDX-License-Identifier: MIT
// Running the program on Windows: CreateProcess, its standard output and error
// gathered in files of their own, which never fill up as a pipe would.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

// One argument as the C library's parser takes it back apart: quoted, with
// the backslashes before a quote doubled.
std::wstring CommandLineArgument(const std::string& argument) {
  std::wstring wide(argument.begin(), argument.end());
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : wide) {
    // Backslashes are held back until the next other character shows whether they stand before a
    // quote.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the odd one escaping the quote: one becomes
    // three. Before other characters their number stays the same.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Opens a file whose handle a child can inherit; the caller closes it.
HANDLE InheritedFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE const file = CreateFileW(path.wstring().c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return file;
}

}  // namespace

ProgramResult RunVgaflowOnPty(const std::vector<std::string>&, int, int, int) {
  throw std::logic_error("RunVgaflowOnPty: pseudo-terminals are Linux's");
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  if (options.path || options.file_size_limit_bytes != 0 || !options.closed.empty() ||
      !options.reader_gone.empty()) {
    throw std::logic_error("RunProgram: this option is built for Linux only");
  }
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring command_line;
  for (const std::string& argument : arguments) {
    command_line += (command_line.empty() ? L"" : L" ") + CommandLineArgument(argument);
  }
  // Lives until the return, so the output files are read before their folder is removed.
  const ScratchDirectory outputs;
  const std::filesystem::path out_path =
      options.out_file ? std::filesystem::path(*options.out_file) : outputs.Path() / "out";
  const std::filesystem::path err_path = outputs.Path() / "err";
  HANDLE const input = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE const out = InheritedFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE const err = InheritedFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles set below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring directory =
      options.directory ? std::filesystem::path(*options.directory).wstring() : std::wstring();
  // A console of its own, as the program has when started from a shell that
  // is not a console.
  const BOOL started =
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  // A started child has its own copies by now, and if none started nobody needs these.
  CloseHandle(input);
  CloseHandle(out);
  CloseHandle(err);
  ProgramResult result;
  if (started == 0) {
    // The same code the Linux child exits with when exec fails.
    result.exit_code = 127;
    result.err = "cannot start " + arguments.front();
    return result;
  }
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_s) * 1000) !=
      WAIT_OBJECT_0) {
    // This is 137, what the Linux runner reports for a child killed by SIGKILL.
    TerminateProcess(process.hProcess, 128 + 9);
    // TerminateProcess can return before the process is gone; waiting makes the exit code final
    // and its output files complete.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.exit_code = static_cast<int>(code);
  // With out_file the output is in the caller's file, and out stays empty.
  if (!options.out_file) {
    result.out = ReadFile(out_path);
  }
  result.err = ReadFile(err_path);
  return result;
}
