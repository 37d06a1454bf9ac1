// SPDX-License-Identifier: MIT
// Build step: writes the C++ source of the 8 x 16 console font of the text
// screen, the 256 glyphs of code page 437 in its order, taken from PSF fonts
// (version 1 or 2, gzip-compressed, with a Unicode table) through the
// Unicode character each code stands for. Each glyph comes from the first font
// that draws the character as its own, the first character its glyph lists,
// else from the first font that lends it another's glyph as a stand-in (the
// single-line corner for a double-line one, say); a code that none has stays
// blank and is named on stderr.
//
// usage: embed_psf_font OUTPUT.cpp FONT.psf.gz...
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int GlyphRows = 16;
using Glyph = std::array<uint8_t, GlyphRows>;

// The Unicode character of each code page 437 code; 0 is the blank cell.
constexpr std::array<uint16_t, 256> Cp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Codes whose usual character the console fonts lack, with a look-alike.
constexpr std::array<std::pair<uint8_t, uint16_t>, 2> LookAlikes = {
    {{0x10, 0x25B6}, {0x11, 0x25C0}}};

std::optional<std::vector<uint8_t>> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> buffer{};
  int got = 0;
  while ((got = gzread(file, buffer.data(), buffer.size())) > 0) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  gzclose(file);
  if (got < 0) {
    return std::nullopt;
  }
  return bytes;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// One UTF-8 character at bytes[at], advancing at; nothing when it is not one.
std::optional<uint32_t> NextUtf8(const std::vector<uint8_t>& bytes, size_t& at) {
  const uint8_t lead = bytes[at];
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > bytes.size()) {
    return std::nullopt;
  }
  uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    code = code << 6 | (bytes[at + i] & 0x3F);
  }
  at += length;
  return code;
}

struct FontGlyph {
  Glyph rows{};
  bool own = false;  // the first character the glyph lists: drawn for it, not lent
};

// The 8 x 16 glyph of each single Unicode character in a PSF font; empty when
// the font is not one.
std::map<uint32_t, FontGlyph> GlyphsByCharacter(const std::vector<uint8_t>& font) {
  std::map<uint32_t, FontGlyph> glyphs;
  size_t glyph_bytes = 0;
  size_t count = 0;
  size_t table = 0;
  bool utf8 = false;
  if (font.size() >= 4 && font[0] == 0x36 && font[1] == 0x04 && (font[2] & 2) != 0) {
    count = (font[2] & 1) != 0 ? 512 : 256;
    glyph_bytes = font[3];
    table = 4 + count * glyph_bytes;
  } else if (font.size() >= 32 && Le32(font, 0) == 0x864AB572 && (Le32(font, 12) & 1) != 0 &&
             Le32(font, 28) == 8) {
    count = Le32(font, 16);
    glyph_bytes = Le32(font, 20);
    table = Le32(font, 8) + count * glyph_bytes;
    utf8 = true;
  }
  if (glyph_bytes != GlyphRows || table > font.size()) {
    return glyphs;
  }
  const size_t first_glyph = table - count * glyph_bytes;
  size_t at = table;
  for (size_t glyph = 0; glyph < count && at < font.size(); ++glyph) {
    Glyph rows{};
    std::copy_n(font.begin() + first_glyph + glyph * glyph_bytes, GlyphRows, rows.begin());
    // Entries up to the first sequence mark are single characters.
    bool sequence = false;
    bool first = true;
    while (at < font.size()) {
      uint32_t code = 0;
      if (utf8) {
        if (font[at] == 0xFF) {
          ++at;
          break;
        }
        if (font[at] == 0xFE) {
          sequence = true;
          ++at;
          continue;
        }
        const auto next = NextUtf8(font, at);
        if (!next) {
          return {};
        }
        code = *next;
      } else {
        if (at + 2 > font.size()) {
          return {};
        }
        code = uint32_t{font[at]} | uint32_t{font[at + 1]} << 8;
        at += 2;
        if (code == 0xFFFF) {
          break;
        }
        if (code == 0xFFFE) {
          sequence = true;
          continue;
        }
      }
      if (!sequence) {
        glyphs.emplace(code, FontGlyph{rows, first});
        first = false;
      }
    }
  }
  return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_psf_font OUTPUT.cpp FONT.psf.gz...\n");
    return 2;
  }
  std::vector<std::map<uint32_t, FontGlyph>> fonts;
  for (int i = 2; i < argc; ++i) {
    const auto bytes = ReadGzip(argv[i]);
    fonts.push_back(bytes ? GlyphsByCharacter(*bytes) : std::map<uint32_t, FontGlyph>{});
    if (fonts.back().empty()) {
      std::fprintf(stderr, "embed_psf_font: %s is not an 8 x 16 PSF font with a Unicode table\n",
                   argv[i]);
      return 1;
    }
  }
  std::array<std::optional<Glyph>, 256> font{};
  const auto take = [&](size_t code, uint32_t character, bool own_only) {
    for (const auto& glyphs : fonts) {
      const auto found = glyphs.find(character);
      if (!font[code] && found != glyphs.end() && (found->second.own || !own_only)) {
        font[code] = found->second.rows;
      }
    }
  };
  for (const bool own_only : {true, false}) {
    for (size_t code = 0; code < font.size(); ++code) {
      take(code, Cp437[code], own_only);
    }
    for (const auto& [code, character] : LookAlikes) {
      take(code, character, own_only);
    }
  }
  std::ofstream out(argv[1]);
  out << "// Made by tools/embed_psf_font.cpp from";
  for (int i = 2; i < argc; ++i) {
    out << ' ' << argv[i];
  }
  out << ".\n#include \"platform/picture/console_font.h\"\n\nnamespace platform {\n\n"
      << "const std::array<ConsoleGlyph, 256> ConsoleFont = {{\n";
  for (size_t code = 0; code < font.size(); ++code) {
    if (!font[code]) {
      std::fprintf(stderr, "embed_psf_font: no glyph for code 0x%02zx, left blank\n", code);
    }
    const Glyph rows = font[code].value_or(Glyph{});
    out << "    {";
    for (int row = 0; row < GlyphRows; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "0x%02x%s", rows[row], row + 1 < GlyphRows ? ", " : "");
      out << hex;
    }
    out << "},\n";
  }
  out << "}};\n\n}  // namespace platform\n";
  return out.good() ? 0 : 1;
}
