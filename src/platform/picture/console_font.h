// SPDX-License-Identifier: MIT
// The 8 x 16 console font of the text screen: the glyphs of code page 437 in
// its order, one byte a row with the leftmost dot in the top bit.
//
// Generated at build time by tools/embed_psf_font.cpp from the VGA fonts of
// Debian's console-setup-linux (Uni2-VGA16 and FullGreek-VGA16), which are
// made from u_vga16.bdf: Copyright (c) 2000, 2001 by Dmitry Bolkhovityanov,
// under a permissive notice (use, copy, modify, merge, publish, distribute,
// sublicense and sell, keeping the notice); see
// /usr/share/doc/console-setup-linux/copyright.fonts.gz.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using ConsoleGlyph = std::array<uint8_t, 16>;

extern const std::array<ConsoleGlyph, 256> ConsoleFont;

}  // namespace platform
