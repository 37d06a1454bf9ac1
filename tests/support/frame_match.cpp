// SPDX-License-Identifier: MIT
#include "support/frame_match.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <thread>

#include "support/png_decode.h"
#include "support/run_program.h"

// Finds which recorded frame a display showed. A screenshot area is cut out here; then both it and
// the PNG frames are cut to the display's colour precision, collapsed and compared for equality.
// RecordedRun keeps only a file pattern and decodes a PNG anew for each tick asked for, so a
// search costs one decode per tick. WaitForRecordedFrame and TakePictures let a shot through only
// after FigureUnderWay, which also checks that the area lies inside the shot, since PictureOf does
// not.
Picture PictureOf(const Picture& shot, const Area& area) {
  Picture picture{area.width, area.height, {}};
  picture.colours.reserve(static_cast<size_t>(area.width) * area.height);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      picture.colours.push_back(shot.At(x, y));
    }
  }
  return picture;
}

// An unreadable file gives a 0 x 0 picture, which stays 0 x 0 when collapsed and so equals no
// picture that has pixels.
Picture PictureOfIndexedPng(const std::string& path) {
  const std::optional<DecodedPng> png = DecodeIndexedPng(path);
  if (!png) {
    return {};
  }
  Picture picture{png->width, png->height, {}};
  picture.colours.reserve(png->indices.size());
  for (const uint8_t index : png->indices) {
    // at() throws std::out_of_range for an index past the palette, so such a PNG ends the search
    // instead of passing for a mismatch.
    const auto& rgb = png->palette.at(index);
    picture.colours.push_back(PackedColour(rgb[0], rgb[1], rgb[2]));
  }
  return picture;
}

// Only neighbours are merged: rows A A B B A become A B A. A frame may have equal neighbouring
// rows of its own, which vanish too, so a collapsed picture can be compared only with another
// collapsed one.
Picture Collapsed(const Picture& picture) {
  std::vector<int> rows;
  for (int y = 0; y < picture.height; ++y) {
    if (y == 0 ||
        !std::equal(picture.colours.begin() + static_cast<ptrdiff_t>(y) * picture.width,
                    picture.colours.begin() + static_cast<ptrdiff_t>(y + 1) * picture.width,
                    picture.colours.begin() + static_cast<ptrdiff_t>(y - 1) * picture.width)) {
      rows.push_back(y);
    }
  }
  // Comparing the kept rows is enough, because each dropped row equals a kept one above it.
  const auto same_column = [&](int x, int other) {
    for (const int y : rows) {
      if (picture.At(x, y) != picture.At(other, y)) {
        return false;
      }
    }
    return true;
  };
  std::vector<int> columns;
  for (int x = 0; x < picture.width; ++x) {
    if (x == 0 || !same_column(x, x - 1)) {
      columns.push_back(x);
    }
  }
  Picture collapsed{static_cast<int>(columns.size()), static_cast<int>(rows.size()), {}};
  collapsed.colours.reserve(columns.size() * rows.size());
  for (const int y : rows) {
    for (const int x : columns) {
      collapsed.colours.push_back(picture.At(x, y));
    }
  }
  return collapsed;
}

// Rounds to six bits and back; 127 and 31 are half of each divisor, which turns truncation into
// rounding. 128 gives (8064 + 127) / 255 = 32, then (8160 + 31) / 63 = 130; 0 and 255 stay as they
// are.
uint8_t NearestDacLevel(uint8_t shown) {
  const int six_bit = (shown * 63 + 127) / 255;
  return static_cast<uint8_t>((six_bit * 255 + 31) / 63);
}

Picture NearestDacLevels(const Picture& picture) {
  Picture levels = picture;
  for (uint32_t& colour : levels.colours) {
    colour = PackedColour(NearestDacLevel(Channel(colour, 0)), NearestDacLevel(Channel(colour, 1)),
                          NearestDacLevel(Channel(colour, 2)));
  }
  return levels;
}

Picture Reduced(const Picture& picture, Precision precision) {
  // Five bits give 0xFF << 3, cut to 0xF8, and six give 0xFC, so 5, 6, 5 makes the mask 0xF8FCF8.
  // Bit counts must lie in 0 to 8, or the shift is out of range.
  const uint32_t mask = (0xFFu << (8 - precision.red_bits) & 0xFF) << 16 |
                        (0xFFu << (8 - precision.green_bits) & 0xFF) << 8 |
                        (0xFFu << (8 - precision.blue_bits) & 0xFF);
  Picture reduced = picture;
  for (uint32_t& colour : reduced.colours) {
    colour &= mask;
  }
  return reduced;
}

RecordedRun::RecordedRun(std::unique_ptr<ScratchDirectory> folder, std::string pattern,
                         int64_t last_tick)
    : folder_(std::move(folder)), pattern_(std::move(pattern)), last_tick_(last_tick) {}

RecordedRun RecordedRun::FromFiles(const std::string& pattern, int64_t last_tick) {
  // The null folder marks files this object does not own; the caller has to keep them in place
  // while frames are read.
  return {nullptr, pattern, last_tick};
}

// pattern_ is built from *folder_, so folder_ must stay declared before it in the class.
RecordedRun::RecordedRun(const std::vector<std::string>& options, int64_t last_tick)
    : folder_(std::make_unique<ScratchDirectory>()),
      pattern_(*folder_ / "f%05d.png"),
      last_tick_(last_tick) {
  // The pattern goes to the program unexpanded, and FramePath later expands the same string, so
  // both sides must number the files alike.
  std::vector<std::string> command = {VGAFLOW_BINARY, "--backend=headless",
                                      "--frames=" + std::to_string(last_tick),
                                      "--record=" + pattern_};
  command.insert(command.end(), options.begin(), options.end());
  const ProgramResult result = RunProgram(command);
  if (result.exit_code != 0) {
    throw std::runtime_error("the headless recording failed: " + result.err);
  }
}

// The pattern serves as the snprintf format and must hold a single int conversion: f%05d.png at
// tick 42 ends in f00042.png. The 32 spare bytes take the digits, and the resize drops the rest of
// the buffer.
std::string RecordedRun::FramePath(int64_t tick) const {
  std::string path(pattern_.size() + 32, '\0');
  path.resize(static_cast<size_t>(
      std::snprintf(path.data(), path.size(), pattern_.c_str(), static_cast<int>(tick))));
  return path;
}

Picture RecordedRun::Frame(int64_t tick) const {
  if (tick < 1 || tick > last_tick_) {
    throw std::out_of_range("tick " + std::to_string(tick) + " was not recorded");
  }
  return PictureOfIndexedPng(FramePath(tick));
}

std::optional<int64_t> RecordedRun::Match(const Picture& shown, int64_t first, int64_t last,
                                          Precision precision) const {
  // Precision is cut before collapsing: neighbours that differ in 24 bits may be equal in 16, and
  // the display's picture would then have fewer columns than the frame.
  const Picture wanted = Collapsed(Reduced(shown, precision));
  // Clamping keeps Frame from throwing: -5 to 900 in a run of 300 ticks searches 1 to 300. The
  // lowest matching tick wins when frames repeat.
  for (int64_t tick = std::max<int64_t>(first, 1); tick <= std::min(last, last_tick_); ++tick) {
    if (Collapsed(Reduced(Frame(tick), precision)) == wanted) {
      return tick;
    }
  }
  return std::nullopt;
}

std::string RecordedRun::Nearest(const Picture& shown, int64_t first, int64_t last,
                                 Precision precision) const {
  const Picture wanted = Collapsed(Reduced(shown, precision));
  std::string nearest = "no frame collapses to the shown " + std::to_string(wanted.width) + " x " +
                        std::to_string(wanted.height);
  // The largest value lets the first frame of the right size replace the default message; later
  // ones must have strictly fewer differences, so the earliest wins a tie.
  size_t fewest = std::numeric_limits<size_t>::max();
  for (int64_t tick = std::max<int64_t>(first, 1); tick <= std::min(last, last_tick_); ++tick) {
    const Picture frame = Collapsed(Reduced(Frame(tick), precision));
    if (frame.width != wanted.width || frame.height != wanted.height) {
      continue;
    }
    size_t differing = 0;
    size_t first_difference = 0;
    // Walks backwards so that the last assignment leaves the lowest differing index, the first in
    // row order.
    for (size_t i = frame.colours.size(); i-- > 0;) {
      if (frame.colours[i] != wanted.colours[i]) {
        ++differing;
        first_difference = i;
      }
    }
    if (differing < fewest) {
      fewest = differing;
      char text[160];
      std::snprintf(text, sizeof(text),
                    "nearest: tick %lld, %zu of %zu collapsed pixels differ, the first shows "
                    "%06x where the frame has %06x",
                    static_cast<long long>(tick), differing, frame.colours.size(),
                    wanted.colours[first_difference], frame.colours[first_difference]);
      nearest = text;
    }
  }
  return nearest;
}

namespace {

// Whether area of shot shows a figure under way: lit frame pixels as a share
// of the area, and more than one colour (not a window still in its own).
bool FigureUnderWay(const Picture& shot, const Area& area) {
  constexpr int64_t UnderWay = 500;
  constexpr int64_t FramePixels = 320 * 200;
  // The share is compared by cross-multiplying in 64 bits: an area of 640 x 400 needs more than
  // 500 * 256000 / 64000 = 2000 lit pixels. The size test comes first and keeps the later reads
  // inside the shot.
  if (shot.width < area.x + area.width || shot.height < area.y + area.height ||
      LitPixels(shot, area.x, area.y, area.width, area.height) * FramePixels <=
          UnderWay * area.width * area.height) {
    return false;
  }
  const uint32_t first = shot.At(area.x, area.y);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (shot.At(x, y) != first) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

ShownTick WaitForRecordedFrame(const std::function<Picture()>& shoot, const Area& area,
                               const RecordedRun& run, int64_t first, int64_t last,
                               Precision precision, const std::function<bool()>& running,
                               std::chrono::milliseconds timeout) {
  ShownTick shown{std::nullopt, "no picture with a figure under way was taken"};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The time limit is looked at only between rounds, so a slow shot or search can run past it.
  while (std::chrono::steady_clock::now() < deadline && running()) {
    const Picture shot = shoot();
    if (FigureUnderWay(shot, area)) {
      // A miss searches the range twice, once for the match and once for the nearest frame, and
      // replaces the text of the picture before.
      shown = MatchAny(run, {PictureOf(shot, area)}, first, last, precision);
      if (shown.tick) {
        return shown;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return shown;
}

std::vector<Picture> TakePictures(const std::function<Picture()>& shoot, const Area& area,
                                  int count, const std::function<bool()>& running,
                                  std::chrono::milliseconds timeout) {
  std::vector<Picture> pictures;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The result may hold fewer than count pictures, or none, when time runs out or the program
  // ends. No matching happens here, so decoding does not stretch the gap between pictures.
  while (static_cast<int>(pictures.size()) < count && std::chrono::steady_clock::now() < deadline &&
         running()) {
    const Picture shot = shoot();
    if (FigureUnderWay(shot, area)) {
      pictures.push_back(PictureOf(shot, area));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pictures;
}

ShownTick MatchAny(const RecordedRun& run, const std::vector<Picture>& pictures, int64_t first,
                   int64_t last, Precision precision) {
  ShownTick shown{std::nullopt, "no picture with a figure under way was taken"};
  for (const Picture& picture : pictures) {
    shown.tick = run.Match(picture, first, last, precision);
    if (shown.tick) {
      shown.nearest.clear();
      return shown;
    }
    // Overwritten on each miss, so the text left at the end is about the last picture.
    shown.nearest = run.Nearest(picture, first, last, precision);
  }
  return shown;
}

ShownTick MatchEach(const RecordedRun& run, const std::vector<Picture>& pictures, int64_t first,
                    int64_t last, Precision precision) {
  ShownTick shown{std::nullopt, "no picture with a figure under way was taken"};
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Each picture is searched over the whole range by itself; their ticks need not rise or
    // differ.
    shown.tick = run.Match(pictures[i], first, last, precision);
    if (!shown.tick) {
      shown.nearest = "picture " + std::to_string(i + 1) + " of " +
                      std::to_string(pictures.size()) + ": " +
                      run.Nearest(pictures[i], first, last, precision);
      return shown;
    }
    shown.nearest.clear();
  }
  return shown;
}
