// SPDX-License-Identifier: MIT
// Stands in for ffmpeg.exe: reads its command line as ffmpeg does
// (CommandLineToArgvW), writes the arguments one a line in UTF-8 to
// arguments.txt beside itself, and copies its standard input into the file
// its last argument names (file:PATH), opened as ffmpeg opens an output. With
// a file named "fail" beside it, it says why on its standard error instead
// and exits with 3.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace {

std::string Utf8(std::wstring_view text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

bool WriteWhole(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
         written == bytes.size();
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) {
    return 2;
  }
  std::array<wchar_t, MAX_PATH> own{};
  const DWORD length = GetModuleFileNameW(nullptr, own.data(), own.size());
  std::wstring folder(own.data(), length);
  folder.erase(folder.find_last_of(L'\\') + 1);

  std::string listed;
  for (int i = 0; i < count; ++i) {
    listed += Utf8(arguments[i]) + "\n";
  }
  HANDLE const list = CreateFileW((folder + L"arguments.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (list == INVALID_HANDLE_VALUE || !WriteWhole(list, listed)) {
    return 2;
  }
  CloseHandle(list);

  if (GetFileAttributesW((folder + L"fail").c_str()) != INVALID_FILE_ATTRIBUTES) {
    WriteWhole(GetStdHandle(STD_ERROR_HANDLE), "stand-in: an error\r\nstand-in: told to fail\r\n");
    return 3;
  }
  std::wstring output = arguments[count - 1];
  if (!output.starts_with(L"file:")) {
    return 2;
  }
  output.erase(0, 5);
  const int fd = _wsopen(output.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO,
                         _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    WriteWhole(GetStdHandle(STD_ERROR_HANDLE), "stand-in: cannot open the output\n");
    return 4;
  }
  std::array<char, 65536> buffer{};
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer.data(), buffer.size(), &got, nullptr) !=
             0 &&
         got > 0) {
    if (_write(fd, buffer.data(), got) != static_cast<int>(got)) {
      return 4;
    }
  }
  return _close(fd) == 0 ? 0 : 4;
}
