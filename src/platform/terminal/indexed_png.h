// SPDX-License-Identifier: MIT
// An area of a frame as a PNG file of its colour indices, enlarged by whole
// pixels: a third of the bytes of the same pixels in RGB.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/picture/indexed_rows.h"
#include "platform/picture/rect.h"

namespace platform {

enum class PngPacking {
  // The rows as they are: where the file only goes through memory, copying
  // them costs far less than compressing them.
  Stored,
  Compressed,
};

// Keeps its buffers from one file to the next.
class IndexedPngEncoder {
 public:
  // The PNG of frame's area enlarged as rows tell, each pixel its index into
  // the frame's 256 colours; valid until the next call.
  std::span<const uint8_t> Encode(const Frame& frame, const Rect& area, const IndexedRows& rows,
                                  PngPacking packing);

 private:
  // Write the IDAT chunk at `chunk`; return its end.
  uint8_t* WriteStoredData(const Frame& frame, const Rect& area, const IndexedRows& rows,
                           uint8_t* chunk);
  uint8_t* WriteCompressedData(const Frame& frame, const Rect& area, const IndexedRows& rows,
                               uint8_t* chunk);

  std::vector<uint8_t> lines_;
  std::vector<uint8_t> png_;
};

}  // namespace platform
