// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "platform/window/window_id.h"

namespace {

using platform::Aspect;
using platform::BackendChoice;

// Returns an error message, or nothing when the value was taken.
using Apply = std::optional<std::string> (*)(std::string_view value, CommandLine& line);

// Turns the command line into a CommandLine and prints the help from the same table. Each option
// is one OptionSpec: ParseCommandLine finds it by name, settles whether it takes a value and calls
// its apply, which checks the value and stores it or returns the error text. Words that are not
// options are gathered as the divisor's text. UsageText walks the table in order, so a new entry
// is parsed and documented at once.
struct OptionSpec {
  // Written without the dashes and compared whole by FindOption, so shortened names are not
  // accepted.
  std::string_view name;
  std::string_view value_name;  // empty for a flag
  std::string_view help;
  // Called once for each time the option is given; for a flag the value is empty and ignored.
  Apply apply;
};

// Digits only: from_chars would take a minus sign, and "-0" with it as 0.
std::optional<int64_t> ParseWhole(std::string_view text, int64_t lowest, int64_t highest) {
  if (text.starts_with('-')) {
    return std::nullopt;
  }
  int64_t value = 0;
  // from_chars reports an error for empty text and for numbers beyond int64_t, and takes neither a
  // plus sign nor leading blanks. It stops quietly at the first other character, so the test of
  // end is what refuses "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// A decimal rate such as 60 or 59.94, kept as an exact fraction.
std::optional<platform::RefreshRate> ParseRate(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Both sides of a point need digits, so ".5" and "60." are refused. Six fraction digits at most
  // keep the denominator within 1000000 and the fraction within the limit given to ParseWhole
  // below.
  if (whole.empty() || fraction.size() > 6 ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  const auto hz = ParseWhole(whole, 0, 1000);
  // Holds the fraction's digits as a whole number, whatever their count: "94" and "094" both give
  // 94, and the denominators 100 and 1000 tell them apart.
  const auto hundredths =
      fraction.empty() ? std::optional<int64_t>(0) : ParseWhole(fraction, 0, 999999);
  if (!hz || !hundredths) {
    return std::nullopt;
  }
  int64_t denominator = 1;
  for (size_t i = 0; i < fraction.size(); ++i) {
    denominator *= 10;
  }
  // 59.94 becomes 59 * 100 + 94 = 5994 over 100. The fraction is not reduced, so 60.0 is 600 over
  // 10.
  const int64_t numerator = *hz * denominator + *hundredths;
  // The whole part alone may be 0 or 1000, so the limits of 1 and 1000 Hz are tested on the full
  // rate: 0.5 gives 5, below 10, and 1000.5 gives 10005, above 10000.
  if (numerator < denominator || numerator > 1000 * denominator) {
    return std::nullopt;
  }
  return platform::RefreshRate{numerator, denominator};
}

// HH:MM:SS.cc, two digits each.
std::optional<int32_t> ParseTimeOfDay(std::string_view text) {
  // The length and the separators are settled first, so the fixed positions below exist.
  // ParseWhole then refuses anything but digits in each pair, such as "1:" or "+5".
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') {
    return std::nullopt;
  }
  const auto hours = ParseWhole(text.substr(0, 2), 0, 23);
  const auto minutes = ParseWhole(text.substr(3, 2), 0, 59);
  const auto seconds = ParseWhole(text.substr(6, 2), 0, 59);
  const auto hundredths = ParseWhole(text.substr(9, 2), 0, 99);
  if (!hours || !minutes || !seconds || !hundredths) {
    return std::nullopt;
  }
  // Hundredths of a second since midnight: 12:00:00.00 is 4320000, and the largest, 23:59:59.99,
  // is 8639999, which fits an int32_t.
  return static_cast<int32_t>(((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths);
}

// Gives refused values one form, as in "--scale=20: expected a whole number from 1 to 16", also
// when the value came as a separate argument.
std::string Expected(std::string_view name, std::string_view value, std::string_view what) {
  return "--" + std::string(name) + "=" + std::string(value) + ": expected " + std::string(what);
}

// Sets choice to the one of choices that value names.
template <typename Choice, size_t Count>
std::optional<std::string> TakeChoice(
    std::string_view name, std::string_view value,
    const std::array<std::pair<std::string_view, Choice>, Count>& choices,
    std::string_view expected, Choice& choice) {
  // Names must match exactly, capitals included. When none does, choice keeps what it held.
  for (const auto& [choice_name, named] : choices) {
    if (value == choice_name) {
      choice = named;
      return std::nullopt;
    }
  }
  return Expected(name, value, expected);
}

// Counted by the compiler, so that an option is added in one place.
const auto Options = std::to_array<OptionSpec>({
    {"help", "", "show this text and exit",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       // Only noted here. Parsing goes on, so a bad option later on the line is still reported
       // instead of the help.
       line.help = true;
       return std::nullopt;
     }},
    {"version", "", "show the version and exit",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       line.version = true;
       return std::nullopt;
     }},
    {"backend", "auto|window|terminal|headless",
     "where to show the display (auto: a window when a display can be opened, else this "
     "terminal; headless: no display, as fast as the machine can, so it needs --cycles or "
     "--frames)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       constexpr std::array<std::pair<std::string_view, BackendChoice>, 4> Choices = {{
           {"auto", BackendChoice::Auto},
           {"window", BackendChoice::Window},
           {"terminal", BackendChoice::Terminal},
           {"headless", BackendChoice::Headless},
       }};
       // The message spells out the names in Choices, as value_name does, so a new choice has to
       // be added in all three places.
       return TakeChoice("backend", value, Choices, "auto, window, terminal or headless",
                         line.settings.backend);
     }},
    {"terminal", "auto|kitty|sixel|blocks",
     "how the terminal draws the display (auto: asks the terminal; kitty: its graphics "
     "protocol; sixel: sixel images, exact with 256 colour registers; blocks: half-block "
     "character cells, as in tmux and screen)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       constexpr std::array<std::pair<std::string_view, platform::TerminalChoice>, 4> Choices = {{
           {"auto", platform::TerminalChoice::Auto},
           {"kitty", platform::TerminalChoice::Kitty},
           {"sixel", platform::TerminalChoice::Sixel},
           {"blocks", platform::TerminalChoice::Blocks},
       }};
       return TakeChoice("terminal", value, Choices, "auto, kitty, sixel or blocks",
                         line.settings.terminal);
     }},
    {"fullscreen", "", "start the window full screen (Alt+Enter toggles)",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       line.settings.fullscreen = true;
       return std::nullopt;
     }},
    {"root", "",
     "as a screensaver: draw into the window XSCREENSAVER_WINDOW names, else the root window; "
     "no key is read and SIGTERM ends it silently",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       line.settings.target = platform::DrawTarget::Root;
       return std::nullopt;
     }},
    {"window-id", "ID",
     "as --root, but draw into the X window ID (hexadecimal with 0x, or decimal)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       const auto id = platform::ParseWindowId(value);
       if (!id) {
         return Expected("window-id", value, "an X window id such as 0x1e00007 or 31457287");
       }
       // Set only after the ID was read, so a refused one changes nothing. --root and --window-id
       // write the same target, and the later one on the line decides; a later --root leaves
       // window_id set.
       line.settings.target = platform::DrawTarget::GivenWindow;
       line.settings.window_id = *id;
       return std::nullopt;
     }},
    {"scale", "N",
     "integer scale of the window (default: the largest that fits) or of a recording "
     "(default 1; 2 for .mp4 and .webm)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       const auto scale = ParseWhole(value, 1, 16);
       if (!scale) {
         return Expected("scale", value, "a whole number from 1 to 16");
       }
       // The range check to 16 makes the narrowing lossless.
       line.settings.scale = static_cast<int32_t>(*scale);
       return std::nullopt;
     }},
    {"aspect", "4:3|1:1",
     "4:3 shows the picture in the CRT's proportions (the default in the window, the terminal "
     "and in videos, which tag it; PNG, GIF and WebP repeat every fifth row), 1:1 with square "
     "pixels",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       if (value == "4:3") {
         line.settings.aspect = Aspect::FourThree;
       } else if (value == "1:1") {
         line.settings.aspect = Aspect::Square;
       } else {
         return Expected("aspect", value, "4:3 or 1:1");
       }
       return std::nullopt;
     }},
    {"refresh", "HZ", "the emulated display rate (default 70.086, the VGA rate)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       const auto rate = ParseRate(value);
       if (!rate) {
         return Expected("refresh", value, "a rate in Hz from 1 to 1000, such as 60 or 59.94");
       }
       line.settings.refresh = *rate;
       return std::nullopt;
     }},
    {"record", "FILE",
     "record every frame: NAME%05d.png (each frame), NAME.png (the last), .gif, .webp, .y4m, "
     ".mp4, .webm, .mkv",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       // Empty text comes from "--record=" or from an empty argument after --record. The format
       // and any number pattern in the name are not looked at here.
       if (value.empty()) {
         return Expected("record", value, "a file name");
       }
       line.settings.record = std::string(value);
       return std::nullopt;
     }},
    {"exit-screen", "auto|terminal|window|none",
     "where the credits go at the end (auto: the terminal started from, else the window)",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       constexpr std::array<std::pair<std::string_view, platform::ExitScreen>, 4> Choices = {{
           {"auto", platform::ExitScreen::Auto},
           {"terminal", platform::ExitScreen::Terminal},
           {"window", platform::ExitScreen::Window},
           {"none", platform::ExitScreen::None},
       }};
       return TakeChoice("exit-screen", value, Choices, "auto, terminal, window or none",
                         line.settings.exit_screen);
     }},
    {"cycles", "N", "end as if Escape was pressed after the N-th complete cycle",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       // Starting at 1 keeps 0 free to mean that no limit was given, which the headless check in
       // ParseCommandLine relies on; --frames does the same.
       const auto cycles = ParseWhole(value, 1, std::numeric_limits<int64_t>::max());
       if (!cycles) {
         return Expected("cycles", value, "a whole number of at least 1");
       }
       line.cycle_limit = *cycles;
       return std::nullopt;
     }},
    {"frames", "N", "end through the exit screen once the N-th frame has been shown",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       const auto frames = ParseWhole(value, 1, std::numeric_limits<int64_t>::max());
       if (!frames) {
         return Expected("frames", value, "a whole number of at least 1");
       }
       line.settings.frame_limit = *frames;
       return std::nullopt;
     }},
    {"scheme", "K",
     "use colour scheme K (0 to 11, as in the log) in every cycle instead of a drawn one",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       // The bounds stand here, in the message and in the help text. DisplayCycle uses the number
       // as its scheme without a check of its own, so they must not go beyond the schemes that
       // exist.
       const auto scheme = ParseWhole(value, 0, 11);
       if (!scheme) {
         return Expected("scheme", value, "a whole number from 0 to 11");
       }
       line.scheme = static_cast<int16_t>(*scheme);
       return std::nullopt;
     }},
    {"calm", "",
     "show the scheme of random colours, which flashes over much of the screen at every "
     "palette step (70 times a second; about one cycle in twelve draws it), as a smooth "
     "scheme instead; the figures stay as they are. Use it where flashing light can harm, as "
     "for people with photosensitive epilepsy",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       line.calm = true;
       return std::nullopt;
     }},
    {"start-time", "HH:MM:SS.cc",
     "the time of day at start (default: the real time of day); every random draw comes from "
     "it, so a run with the same start time repeats exactly, like a seed",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       const auto time = ParseTimeOfDay(value);
       if (!time) {
         return Expected("start-time", value, "a time of day HH:MM:SS.cc, such as 12:00:00.00");
       }
       line.settings.start_time_cs = *time;
       return std::nullopt;
     }},
    {"divisor", "N",
     "the DIVISOR argument as an option, read by the same rule, for settings dialogs that pass "
     "options only",
     [](std::string_view value, CommandLine& line) -> std::optional<std::string> {
       // Kept as raw text and never refused here. ParseCommandLine moves it into number_text once
       // all arguments are read, as only then is it known whether a divisor argument was given
       // too.
       line.divisor_option = std::string(value);
       return std::nullopt;
     }},
    {"verbose", "", "log every cycle, figure, fade and key read on standard error",
     [](std::string_view, CommandLine& line) -> std::optional<std::string> {
       line.settings.verbose = true;
       return std::nullopt;
     }},
});

// Returns a pointer into the constant table, which stays valid while the program runs, or null
// when no name matches. An empty name, as in "--=x", finds nothing.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : Options) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

// Reads the arguments once from left to right and returns the first error as text. Options act as
// they are met, so for one that stores a value the last use wins. Rules that involve several
// options wait until the loop is over, which keeps them independent of the order on the line.
std::variant<CommandLine, std::string> ParseCommandLine(
    std::span<const std::string_view> arguments) {
  CommandLine line;
  // Tracks whether a divisor word was seen, which number_text cannot tell: an empty first argument
  // adds nothing to it but still counts, both for the joining blank and for the clash with
  // --divisor.
  bool first_number_word = true;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Only the first bare "--" is dropped; a second one becomes part of the divisor's text.
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && argument == "-h") {
      line.help = true;
      continue;
    }
    // A single dash does not make an option, so "-3" reaches the divisor's text with its sign.
    // Words are joined by one blank, which lets "2 3" as one argument read the same as two
    // arguments.
    if (options_ended || !argument.starts_with("--")) {
      if (!first_number_word) {
        line.number_text += ' ';
      }
      line.number_text += argument;
      first_number_word = false;
      continue;
    }
    const size_t equals = argument.find('=');
    // The argument begins with "--", so an equals sign stands at 2 or later and equals - 2 cannot
    // wrap. In "--scale=3" it stands at 7, which leaves the 5 letters of the name.
    const std::string_view name =
        argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) {
      // Quotes the option with its dashes but without its value; with no equals sign, substr takes
      // the whole argument.
      return std::string(argument.substr(0, equals)) + ": unknown option (see --help)";
    }
    std::string_view value;
    if (option->value_name.empty()) {
      // The sign itself is refused, so "--calm=" is an error although nothing follows it.
      if (equals != std::string_view::npos) {
        return "--" + std::string(name) + ": takes no value";
      }
    } else if (equals != std::string_view::npos) {
      // Splits at the first equals sign only: a file name may hold more of them, and an empty
      // value is left for apply to judge.
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like, even "--" or another option's name,
      // and the increment keeps the loop from reading it again.
      value = arguments[++i];
    } else {
      return "--" + std::string(name) + ": needs a value, " + std::string(option->value_name);
    }
    if (auto error = option->apply(value, line)) {
      return *error;
    }
  }
  if (line.divisor_option) {
    // An argument and the option together are refused wherever they stand, even when both give the
    // same number.
    if (!first_number_word) {
      return std::string("--divisor: the divisor is given as an argument too; give it once");
    }
    line.number_text = *line.divisor_option;
  }
  // Headless time runs as fast as the machine can, so without a limit the run
  // would never end (and a recording would fill the disk).
  if (line.settings.backend == BackendChoice::Headless && line.cycle_limit == 0 &&
      line.settings.frame_limit == 0 && !line.help && !line.version) {
    // --help and --version are let through because main answers them before any display starts.
    return std::string("--backend=headless: needs --cycles=N or --frames=N, or it never ends");
  }
  return line;
}

namespace {

// Appends text as lines of at most width columns, each begun with indent; a
// word longer than that stands on a line of its own.
void AppendWrapped(std::string& out, std::string_view text, std::string_view indent, size_t width) {
  // Columns used on the current line, indent included; 0 means that nothing is written on it yet.
  size_t column = 0;
  size_t at = 0;
  while (at < text.size()) {
    // After the last word find gives npos, which min turns into the text's size; at then passes
    // the end and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    // Blanks in a row give empty words, and skipping them leaves one blank between words.
    if (word.empty()) {
      continue;
    }
    // The 1 is the blank before the word. At width 50 and column 44, a word of 5 fits exactly (44
    // + 1 + 5), while one of 6 starts a new line. A word at column 0 is not tested, so an overlong
    // one is written whole.
    if (column > 0 && column + 1 + word.size() > width) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out += indent;
      column = indent.size();
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    // Counts bytes as columns, which holds as long as the help texts are plain ASCII.
    column += word.size();
  }
  // Ends the paragraph's last line, so callers add one more newline for a blank line between
  // paragraphs.
  out += '\n';
}

}  // namespace

// Builds the text afresh at each call. The paragraphs are wrapped to width, while the usage line,
// the headings and the option names are written as they are and may run past a small width.
std::string UsageText(size_t width) {
  std::string text = "usage: vgaflow [OPTION]... [--] [DIVISOR]\n";
  AppendWrapped(text,
                "A four-fold symmetric display of flowing colours. Warning: about one cycle in "
                "twelve flashes over much of the screen, 70 times a second, which can trigger "
                "seizures in people with photosensitive epilepsy; --calm shows that cycle in "
                "smooth colours. Any key ends it while a "
                "figure is drawn; between two cycles only Escape does. In the window, Pause "
                "holds the display until the next key, which it takes, and Print Screen writes "
                "the frame as vgaflow-0001.png, vgaflow-0002.png, ... (the first free name) in "
                "the current folder. In the terminal, Ctrl+C and Ctrl+\\ end the display, "
                "Ctrl+Z stops it.",
                "", width);
  text += '\n';
  AppendWrapped(text,
                "DIVISOR: into how many blocks the palette is cut for the update after each "
                "segment. It is a decimal number with an optional sign, fraction and exponent "
                "(3, 2.5, 1e2), rounded half up and kept within 1 to 256; anything else, or two "
                "or more arguments, leaves the default 2.",
                "", width);
  text += '\n';
  AppendWrapped(text,
                "Arguments that begin with -- are options, up to a bare --, after which all "
                "arguments are the divisor's text; -h is --help.",
                "", width);
  text += "\nOptions:\n";
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict)
  // when a literal is prepended to a temporary string.
  for (const OptionSpec& option : Options) {
    text += "  --";
    text += option.name;
    // The same test of value_name that ParseCommandLine makes, so the help shows "--scale=N" for
    // an option that needs a value and "--calm" for a flag.
    if (!option.value_name.empty()) {
      text += '=';
      text += option.value_name;
    }
    text += '\n';
    // The indent counts towards the width: at 80 columns, six blanks leave 74 for the words.
    AppendWrapped(text, option.help, "      ", width);
  }
  text += "\nExit status:\n";
  AppendWrapped(text,
                "0 when the display has ended; 2 for an option that cannot be used or a display "
                "that cannot be shown; 1 when a recording fails: a name that cannot be written "
                "(found before the display starts, for every format), no ffmpeg on PATH, a full "
                "disk, an ffmpeg that stops or a file it could not complete.",
                "  ", width);
  return text;
}
