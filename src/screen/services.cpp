// SPDX-License-Identifier: MIT
#include "screen/services.h"

#include "screen/machine.h"

// Forwards the display services to one installed machine held in a file-level pointer, so
// InstallMachine must run before them. Waits and key tests also poll for a quit request, which
// reaches the handler only while graphics mode is set. SetVideoMode switches that state and blanks
// the shared frame buffer on entering graphics.
std::array<uint8_t, FrameBufferBytes> FrameBuffer{};

namespace {

Machine* installed = nullptr;
void (*quit_handler)() = nullptr;
bool in_graphics = false;

// A quit only ends the program from the graphics screen; once the exit
// screen runs, it finishes on its own.
void CheckQuit() {
  if (in_graphics && quit_handler != nullptr && installed->QuitRequested()) {
    // Cleared before the call, so a wait or key test made inside the handler cannot start it
    // again.
    in_graphics = false;
    quit_handler();
  }
}

}  // namespace

void InstallMachine(Machine& machine) {
  installed = &machine;
  in_graphics = false;
}

void SetQuitHandler(void (*handler)()) {
  quit_handler = handler;
}

void SetVideoMode(uint8_t mode) {
  // Stays off until the machine's switch has returned; if that throws, quit requests remain
  // undelivered.
  in_graphics = false;
  if (mode == GraphicsMode) {
    FrameBuffer.fill(0);
  }
  installed->SetVideoMode(mode);
  in_graphics = mode == GraphicsMode;
}

void SetDacBlock(int16_t first, int16_t count, std::span<const uint8_t> table) {
  installed->SetDacBlock(first, count, table);
}

void WaitVerticalRetrace() {
  installed->WaitVerticalRetrace();
  CheckQuit();
}

bool KeyAvailable() {
  // Read before the quit check, so the result predates anything the handler does.
  const bool available = installed->KeyAvailable();
  CheckQuit();
  return available;
}

uint8_t FetchKey() {
  return installed->FetchKey();
}

void DelayMs(uint16_t ms) {
  installed->DelayMs(ms);
  CheckQuit();
}

void ReseedFromClock() {
  installed->ReseedFromClock();
}

int16_t RandomBelow(int16_t n) {
  return installed->RandomBelow(n);
}

void SetForegroundColour(uint8_t colour) {
  installed->SetForegroundColour(colour);
}

void SetBackgroundColour(uint8_t colour) {
  installed->SetBackgroundColour(colour);
}

void ClearTextScreen() {
  installed->ClearTextScreen();
}

void WriteText(std::string_view text) {
  installed->WriteText(text);
}

void EndLine() {
  installed->EndLine();
}

void EndProgram() {
  installed->EndProgram();
  // Machine::EndProgram is [[noreturn]]; the compiler cannot see that through the call.
  __builtin_unreachable();
}

void LogEvent(std::string_view event) {
  installed->LogEvent(event);
}
