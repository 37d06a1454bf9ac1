// SPDX-License-Identifier: MIT
// Asking the terminal at start what it can draw.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/clock.h"
#include "platform/terminal/terminal_abilities.h"

namespace platform {

// The longest the answers are waited for; a terminal that answers nothing
// within it is taken as one that draws no pixels.
constexpr int64_t ProbeWaitNs = 200'000'000;

// Sends the questions to fd (non-blocking, in raw mode), followed by a
// StatusQuestion whose answer comes after all of theirs, and reads until the
// attributes are answered or ProbeWaitNs have passed. Everything read is
// appended to input, for the key decoder, which gives no key for answers.
// asked tells whether the questions went out, so that their late answers can
// be waited for.
TerminalAbilities ProbeTerminal(int fd, Clock& clock, bool ask_pixels, std::string& input,
                                bool& asked);

}  // namespace platform
