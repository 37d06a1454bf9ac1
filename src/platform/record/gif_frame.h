// One frame of an animated GIF, compressed by giflib on its own, so that
// frames can be compressed side by side and joined in order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame.h"
#include "platform/record/indexed_rows.h"

namespace platform {

// The bytes of one GIF frame as they follow the screen descriptor: its
// graphic control (delay_cs, no disposal), its image descriptor with a local
// colour table in eight bits, and its compressed pixels, enlarged as rows
// says. Throws PlatformError when giflib fails.
std::vector<uint8_t> EncodeGifFrame(const StoredFrame& picture, int32_t delay_cs,
                                    const IndexedRows& rows);

}  // namespace platform
