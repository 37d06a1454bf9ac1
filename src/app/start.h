// SPDX-License-Identifier: MIT
// The one way a program starts the display on a machine: made, installed, a
// quit ending through the exit screen, and every failure told in one line.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/options.h"
#include "screen/machine.h"

// The exit status of a failure: an option that cannot be used or a display
// that cannot be shown, or a run that fails (a recording, say).
constexpr int UsageError = 2;
constexpr int RunError = 1;

// Writes message as one line on standard error.
void Warn(std::string_view message);
// Writes message as the one line of a failure and returns status.
int Fail(std::string_view message, int status);

using MachineFactory = std::function<std::unique_ptr<Machine>()>;

// Makes the machine and runs the display of line on it. The display ends the
// program itself; this returns only the exit status of a failure, once the
// machine is gone, so that the screen is given back before the message.
int StartDisplay(const CommandLine& line, const MachineFactory& make_machine);
