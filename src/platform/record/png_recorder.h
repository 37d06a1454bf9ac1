// Indexed PNG frames: every frame to its own numbered file, or the last frame only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/frame.h"
#include "platform/record/record_name.h"
#include "platform/record/recorder.h"
#include "platform/settings.h"

namespace platform {

// Writes one 320-wide indexed PNG through libpng: the colour table in eight
// bits as its palette, the frame's colour indices as its pixels. With
// repeat_fifth_row, every fifth row is written twice (320 x 240, 4:3).
// It writes to a temporary name beside path and renames it when complete.
void WriteIndexedPng(const std::string& path, const Frame& frame, bool repeat_fifth_row);

class PngRecorder final : public Recorder {
 public:
  PngRecorder(std::string name, std::optional<NumberedName> numbered, Aspect aspect);
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  const std::string name_;
  const std::optional<NumberedName> numbered_;
  const bool repeat_fifth_row_;
  int64_t frames_written_ = 0;
  // The last frame, kept for the single-file form.
  StoredFrame last_;
  bool has_frame_ = false;
};

}  // namespace platform
