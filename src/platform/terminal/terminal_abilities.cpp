// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_abilities.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/terminal/kitty_renderer.h"

namespace platform {

namespace {

// The id of the kitty query; its answer names it.
constexpr std::string_view KittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view KittyAnswer = "Gi=31;OK";
// One 24-bit pixel, hence an object of 3 bytes. TerminalQueries appends the object's name in
// base64 and the terminator.
constexpr std::string_view KittySharedQuery = "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24,S=3;";
constexpr std::string_view KittySharedAnswer = "Gi=32;OK";
constexpr std::string_view RegistersQuery = "\x1b[?1;1;0S";
// The state of the sixel display mode, which draws every image at the top left.
constexpr int32_t SixelDisplayMode = 80;
constexpr std::string_view DisplayModeQuery = "\x1b[?80$p";
constexpr std::string_view PixelsQuery = "\x1b[14t";
constexpr std::string_view AttributesQuery = "\x1b[c";

// Sixel graphics among the device attributes.
constexpr int32_t SixelAttribute = 4;
// Numbers beyond this are no answer a real terminal gives.
constexpr int32_t MaxNumber = 1'000'000;

// One control sequence of an answer: ESC [ private-marker parameters
// intermediate final.
struct Answer {
  char marker = 0;  // '?' or 0
  char intermediate = 0;
  char final = 0;
  std::vector<int32_t> numbers;
};

// The control sequence at input[at] (which is ESC), and where it ends;
// nothing when it is none or unfinished.
std::optional<Answer> ControlSequenceAt(std::string_view input, size_t& at) {
  // At least one byte must follow ESC [, as input[i] is read below without another check.
  if (at + 2 >= input.size() || input[at + 1] != '[') {
    return std::nullopt;
  }
  Answer answer;
  size_t i = at + 2;
  if (input[i] >= 0x3C && input[i] <= 0x3F) {
    answer.marker = input[i++];
  }
  int32_t number = 0;
  bool digits = false;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c >= '0' && c <= '9') {
      // Capping at every digit keeps the product far from overflow, however many digits arrive.
      number = std::min(MaxNumber, number * 10 + (c - '0'));
      digits = true;
    } else if (c == ';') {
      // An empty parameter before a semicolon counts as 0 and so keeps the later ones in place:
      // "4;;80" reads as 4, 0, 80. An empty last one is not added.
      answer.numbers.push_back(digits ? number : 0);
      number = 0;
      digits = false;
    } else if (c >= 0x20 && c <= 0x2F && answer.intermediate == 0) {
      answer.intermediate = c;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (digits) {
        answer.numbers.push_back(number);
      }
      answer.final = c;
      // The position moves only when a whole sequence was read; on every other return the caller's
      // value stays as it was.
      at = i + 1;
      return answer;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The marker tells this answer from the secondary attributes, which come with '>', and from an
// echo of the query itself, which has none.
bool IsAttributes(const Answer& answer) {
  return answer.marker == '?' && answer.intermediate == 0 && answer.final == 'c';
}

// An empty variable counts as unset.
bool Set(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace
// The attributes are asked last because practically every terminal answers them, and in order:
// once that answer is in, a graphics query without one before it counts as unsupported.
std::string TerminalQueries(bool ask_pixels, std::string_view shared_name) {
  std::string queries(KittyQuery);
  if (!shared_name.empty()) {
    queries += KittySharedQuery;
    AppendBase64(shared_name, queries);
    queries += "\x1b\\";
  }
  queries += RegistersQuery;
  queries += DisplayModeQuery;
  if (ask_pixels) {
    queries += PixelsQuery;
  }
  queries += AttributesQuery;
  return queries;
}

// Reads from the start each time, so input must hold everything received so far and not just the
// newest bytes.
bool AttributesAnswered(std::string_view input) {
  return ReadAnswers(input).answered;
}

// Goes from one ESC to the next and skips what lies between, such as keys typed meanwhile.
// Abilities without an answer keep their defaults, and answers may come in any order except that
// the kitty ones must precede the attributes.
TerminalAbilities ReadAnswers(std::string_view input) {
  TerminalAbilities abilities;
  size_t at = 0;
  while ((at = input.find('\x1b', at)) != std::string_view::npos) {
    if (input.substr(at + 1).starts_with("_")) {
      const size_t end = input.find("\x1b\\", at);
      if (end == std::string_view::npos) {
        // The string's end has not arrived; what was read before it still counts.
        break;
      }
      // Only an answer before the attributes' counts: one after them is late.
      const std::string_view body = input.substr(at + 2, end - at - 2);
      abilities.kitty = abilities.kitty || (body == KittyAnswer && !abilities.answered);
      abilities.kitty_shared =
          abilities.kitty_shared || (body == KittySharedAnswer && !abilities.answered);
      at = end + 2;
      continue;
    }
    size_t next = at;
    const std::optional<Answer> answer = ControlSequenceAt(input, next);
    if (!answer) {
      // Steps over this ESC alone, so a sequence that starts right behind a broken one is still
      // found.
      ++at;
      continue;
    }
    at = next;
    const std::vector<int32_t>& n = answer->numbers;
    if (IsAttributes(*answer) && !abilities.answered) {
      abilities.answered = true;
      // The first number is the terminal's class, the rest its features.
      for (size_t i = 1; i < n.size(); ++i) {
        // ESC [ ? 62 ; 4 ; 22 c gives the numbers 62, 4 and 22, and the 4 turns sixel on.
        abilities.sixel = abilities.sixel || n[i] == SixelAttribute;
      }
    } else if (answer->intermediate != 0) {
      if (answer->marker == '?' && answer->intermediate == '$' && answer->final == 'y' &&
          n.size() == 2 && n[0] == SixelDisplayMode) {
        // 1 set, 3 set for good.
        abilities.sixel_display_mode = n[1] == 1 || n[1] == 3;
      }
    } else if (answer->marker == '?' && answer->final == 'S' && n.size() == 3 && n[0] == 1 &&
               n[1] == 0) {
      // The answer repeats item 1, the colour registers, then gives status 0 for success and the
      // value: ESC [ ? 1 ; 0 ; 256 S means 256 registers.
      abilities.colour_registers = n[2];
    } else if (answer->marker == 0 && answer->final == 't' && n.size() == 3 && n[0] == 4) {
      // The height comes before the width: ESC [ 4 ; 600 ; 800 t is a text area 800 pixels wide
      // and 600 high.
      abilities.pixel_height = n[1];
      abilities.pixel_width = n[2];
    }
  }
  return abilities;
}

// TMUX and STY are set by tmux and screen for the programs they run. TERM also covers a remote
// shell, which usually receives it but not the other two.
bool InsideMultiplexer() {
  if (Set("TMUX") || Set("STY")) {
    return true;
  }
  const char* const term = std::getenv("TERM");
  const std::string_view name = term == nullptr ? "" : term;
  return name.starts_with("screen") || name.starts_with("tmux");
}

// An explicit choice wins over both the answers and the multiplexer; only Auto looks at them.
TerminalDrawing ChooseDrawing(TerminalChoice choice, const TerminalAbilities& abilities,
                              bool multiplexer) {
  switch (choice) {
    case TerminalChoice::Kitty:
      return TerminalDrawing::Kitty;
    case TerminalChoice::Sixel:
      return TerminalDrawing::Sixel;
    case TerminalChoice::Blocks:
      return TerminalDrawing::Blocks;
    case TerminalChoice::Auto:
      break;
  }
  // Tested before the abilities, so even a positive graphics answer leads to blocks inside a
  // multiplexer.
  if (multiplexer) {
    return TerminalDrawing::Blocks;
  }
  if (abilities.kitty) {
    return TerminalDrawing::Kitty;
  }
  // Sixel support alone is not enough: with fewer registers than the exact picture needs, Auto
  // falls back to blocks.
  if (abilities.sixel && abilities.colour_registers >= ExactSixelRegisters) {
    return TerminalDrawing::Sixel;
  }
  return TerminalDrawing::Blocks;
}

std::string_view DrawingName(TerminalDrawing drawing) {
  switch (drawing) {
    case TerminalDrawing::Kitty:
      return "kitty";
    case TerminalDrawing::Sixel:
      return "sixel";
    case TerminalDrawing::Blocks:
      break;
  }
  return "blocks";
}

}  // namespace platform
