// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/driver.h"
#include "app/options.h"
#include "app/start.h"
#include "platform/create_machine.h"
#include "platform/posix/standard_streams.h"
#include "version_text.h"

namespace {

// --help fills 80 columns, as GNU programs do, or the width of the terminal it
// is shown on, but no fewer columns than a description needs to stay readable.
constexpr size_t HelpColumns = 80;
constexpr size_t NarrowestHelpColumns = 50;

size_t HelpWidth() {
  const size_t columns = platform::StandardOutputColumns();
  if (columns == 0) {
    return HelpColumns;
  }
  return std::max(columns, NarrowestHelpColumns);
}

// How many ticks the run lasts when the command line fixes its end, or 0; for
// the recording progress line's time left. A cycle lasts a tick per retrace
// wait up to 250 Hz; above, a fade step's 4 ms pause takes ticks of its own.
int64_t PlannedTicks(const CommandLine& line) {
  int64_t ticks = line.settings.frame_limit;
  if (line.cycle_limit > 0 &&
      line.cycle_limit <= std::numeric_limits<int64_t>::max() / RetracesPerCycle) {
    const int64_t cycle_ticks = line.cycle_limit * RetracesPerCycle;
    ticks = ticks > 0 ? std::min(ticks, cycle_ticks) : cycle_ticks;
  }
  return ticks;
}

// The end of a run whose one output is standard output's text.
int EndWithOutput() {
  if (const std::optional<std::string> failure = platform::StandardOutputFailure()) {
    return Fail(*failure, RunError);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::SecureStandardStreams();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    return Fail(*error, UsageError);
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  if (line.help) {
    std::fputs(UsageText(HelpWidth()).c_str(), stdout);
    return EndWithOutput();
  }
  if (line.version) {
    std::puts(VersionText);
    return EndWithOutput();
  }
  return StartDisplay(line, [&line] {
    platform::Settings settings = line.settings;
    settings.planned_ticks = PlannedTicks(line);
    return platform::CreateMachine(settings);
  });
}
