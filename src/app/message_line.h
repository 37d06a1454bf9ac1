// SPDX-License-Identifier: MIT
// Error messages quote what the user gave, which may hold anything: line
// breaks, escape sequences, a megabyte of text.
#pragma once

#include <string>
#include <string_view>

// The message as one readable line: control characters (C0, DEL, C1 raw or
// in UTF-8, and the bidirectional embeddings, overrides and isolates) written
// as \xNN byte by byte, and the middle of a very long message left out, so
// both the start (what was given) and the end (what was expected) stay in view.
std::string MessageLine(std::string_view message);
