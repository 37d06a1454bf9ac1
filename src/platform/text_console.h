// The text screen of the exit: the terminal the program was started from,
// written directly in ANSI colours, or plain standard output without one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TextConsole {
 public:
  // Opens the controlling terminal when there is one.
  TextConsole();
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;
  ~TextConsole();

  bool HasTerminal() const { return tty_fd_ >= 0; }

  void SetForeground(uint8_t colour) { foreground_ = colour; }
  void SetBackground(uint8_t colour) { background_ = colour; }
  void Clear();
  void Write(std::string_view text);
  void EndLine();
  // Leaves the terminal's colours as they were and drops input typed meanwhile,
  // so that no key reaches the shell.
  void Finish();

 private:
  void Emit(std::string_view bytes);
  std::string Colours() const;

  int tty_fd_ = -1;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
};

}  // namespace platform
