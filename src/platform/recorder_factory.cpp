/*
 * Chooses the recorder from the end of the --record name: ".png", in lower case, gives a
 * PngRecorder, and any other name, an empty one included, ends in a PlatformError.
 */
#include "platform/recorder_factory.h"

#include <string_view>

#include "platform/png_recorder.h"
#include "platform/record_name.h"

namespace platform {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test must come first: for a shorter text the subtraction would wrap round and substr
  // would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::unique_ptr<Recorder> CreateRecorder(const Settings& settings) {
  const std::string& name = settings.record;
  std::optional<NumberedName> numbered = ParseNumberedName(name);
  if (EndsWith(name, ".png")) {
    return std::make_unique<PngRecorder>(name, std::move(numbered), settings.aspect);
  }
  throw PlatformError("--record=" + name + ": expected a name ending in .png");
}

}  // namespace platform
