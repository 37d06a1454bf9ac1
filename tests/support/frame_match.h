// SPDX-License-Identifier: MIT
// Whether a picture a backend shows is a frame of the same run, colour for
// colour, whatever the scale and row pattern it is shown at: runs of repeated
// rows and columns are collapsed on both sides before they are compared, so a
// frame enlarged by whole or uneven repeats collapses to what the frame does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/scratch_directory.h"
#include "support/screen_image.h"

// The bits of each channel a display keeps: 8, 8, 8 for 24-bit colour.
struct Precision {
  int red_bits = 8;
  int green_bits = 8;
  int blue_bits = 8;
};
constexpr Precision ExactColours{};
constexpr Precision SixteenBitColours{5, 6, 5};

// The area of a screenshot.
Picture PictureOf(const Picture& shot, const Area& area);

// An indexed PNG as colours; an empty picture when it cannot be read.
Picture PictureOfIndexedPng(const std::string& path);

// Each run of equal neighbouring rows kept once, then each run of equal columns.
Picture Collapsed(const Picture& picture);

// The eight-bit level of the six-bit one nearest to shown: what a display
// that gives colours in percent (sixel) meant, within a level or two.
uint8_t NearestDacLevel(uint8_t shown);
// Every channel of picture so.
Picture NearestDacLevels(const Picture& picture);

// Each channel cut to its top bits, as a display of that precision holds it.
Picture Reduced(const Picture& picture, Precision precision);

// The frames of a headless run of vgaflow, recorded as PNGs into a folder of
// its own: the oracle for what another backend of a run with the same options
// (a fixed --start-time, the same --refresh and divisor) shows.
class RecordedRun {
 public:
  // Records ticks 1 to last_tick; throws std::runtime_error when the run fails.
  RecordedRun(const std::vector<std::string>& options, int64_t last_tick);

  // The frames that another run recorded as PNGs named by pattern (a --record
  // pattern such as DIR/f%05d.png), numbered 1 to last_tick.
  static RecordedRun FromFiles(const std::string& pattern, int64_t last_tick);

  // The frame at tick, 1 to last_tick.
  Picture Frame(int64_t tick) const;

  // The tick from first to last whose frame, reduced to precision, collapses
  // to what shown does; nothing when none does.
  std::optional<int64_t> Match(const Picture& shown, int64_t first, int64_t last,
                               Precision precision = ExactColours) const;

  // For a failure message: the frame from first to last nearest to shown
  // (collapsed, of the same size) and its first pixel that differs.
  std::string Nearest(const Picture& shown, int64_t first, int64_t last,
                      Precision precision = ExactColours) const;

 private:
  RecordedRun(std::unique_ptr<ScratchDirectory> folder, std::string pattern, int64_t last_tick);

  std::string FramePath(int64_t tick) const;

  std::unique_ptr<ScratchDirectory> folder_;  // null for another run's files
  std::string pattern_;
  int64_t last_tick_;
};

// What WaitForRecordedFrame found: the tick of the frame shown, or the
// nearest frame to the last picture taken.
struct ShownTick {
  std::optional<int64_t> tick;
  std::string nearest;
};

// Takes pictures with shoot until the area of one, with a figure under way in
// it, shows the frame of run at a tick from first to last, while running()
// holds, at most timeout. shoot takes the whole picture at once (with the
// program stopped, say): one taken while a frame is drawn matches none.
ShownTick WaitForRecordedFrame(const std::function<Picture()>& shoot, const Area& area,
                               const RecordedRun& run, int64_t first, int64_t last,
                               Precision precision, const std::function<bool()>& running,
                               std::chrono::milliseconds timeout);

// Up to count pictures of area taken with shoot, each with a figure under way,
// while running() holds, within timeout in all.
std::vector<Picture> TakePictures(const std::function<Picture()>& shoot, const Area& area,
                                  int count, const std::function<bool()>& running,
                                  std::chrono::milliseconds timeout);

// The tick of a frame of run from first to last that one of pictures shows
// within precision, or the frame nearest to the last picture.
ShownTick MatchAny(const RecordedRun& run, const std::vector<Picture>& pictures, int64_t first,
                   int64_t last, Precision precision = ExactColours);

// The tick of the frame that the last of pictures shows when each of them
// shows a frame of run from first to last within precision; else the frame
// nearest to the first that shows none. A display that takes each frame whole
// never shows a picture that no frame is.
ShownTick MatchEach(const RecordedRun& run, const std::vector<Picture>& pictures, int64_t first,
                    int64_t last, Precision precision = ExactColours);
