// SPDX-License-Identifier: MIT
// Indexed PNG frames: every frame to its own numbered file, or the last frame only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine/frame.h"
#include "platform/machine/recorder.h"
#include "platform/machine/refresh_rate.h"
#include "platform/picture/indexed_rows.h"
#include "platform/picture/picture_shape.h"
#include "platform/record/files/output_file.h"
#include "platform/record/files/record_name.h"

namespace platform {

// Writes one indexed PNG through libpng into file and commits it: the
// colour table in eight bits as its palette, the frame's colour indices,
// enlarged as rows says, as its pixels.
void WriteIndexedPng(OutputFile& file, const Frame& frame, const IndexedRows& rows);

// Print Screen: writes the frame as an exact indexed PNG (320 x 200) in folder,
// under the first free name of vgaflow-0001.png, vgaflow-0002.png, ... The
// name is taken with O_EXCL, so two runs in one folder never overwrite each
// other. Returns the path written; throws PlatformError when it cannot write.
std::string WriteSnapshot(const std::filesystem::path& folder, const Frame& frame);

// The picture takes the recording's shape in whole pixels (IndexedRows). The last-frame file is
// staged from the start, so that its name is known to be writable before the display starts.
class PngRecorder final : public Recorder {
 public:
  PngRecorder(std::string name, std::optional<NumberedName> numbered, PictureShape shape);
  PngRecorder(const PngRecorder&) = delete;
  PngRecorder& operator=(const PngRecorder&) = delete;
  ~PngRecorder() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  const std::optional<NumberedName> numbered_;
  // The numbered frames' folder, held from the start so that every frame
  // goes where the first did even when the folder is moved; -1 when the
  // frames' names put them in folders of their own.
  int folder_fd_ = -1;
  const IndexedRows rows_;
  std::optional<OutputFile> last_file_;
  int64_t frames_written_ = 0;
  // The last frame, kept for the single-file form.
  StoredFrame last_;
  bool has_frame_ = false;
};

}  // namespace platform
