// SPDX-License-Identifier: MIT
// One frame of an animated GIF: planned in order, since frames share the
// stream's global colour table, then compressed on its own, so that frames
// can be compressed side by side and joined in order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/machine/frame.h"
#include "platform/picture/colour_change.h"
#include "platform/picture/indexed_rows.h"

namespace platform {

using GifColour = std::array<uint8_t, 3>;  // eight bits each

// The stream's global colour table, filled as frames bring colours: a frame
// whose colours are all in it, or fit in what is left of it, needs no table
// of its own. It is written before the first frame, so it is given room for
// 256 entries there and filled in once the last frame is known.
class GifColourTable {
 public:
  static constexpr int Entries = 256;

  GifColourTable();
  // The entry holding the six-bit colour, or -1.
  int32_t Find(const uint8_t* six_bit) const { return entry_of_[Key(six_bit)]; }
  int32_t Size() const { return static_cast<int32_t>(colours_.size()); }
  // Appends the six-bit colour; the table must have room.
  int32_t Add(const uint8_t* six_bit);
  // All 256 entries, those not used black.
  std::array<uint8_t, Entries * 3> Bytes() const;

 private:
  static size_t Key(const uint8_t* six_bit) {
    return size_t{six_bit[0]} << 12 | size_t{six_bit[1]} << 6 | six_bit[2];
  }

  std::vector<GifColour> colours_;
  std::vector<int16_t> entry_of_;  // by six-bit colour
};

// How a frame is written: the area it covers, the table entry of each index
// shown, and the entry that stands for the pixels that kept their colour.
struct GifFramePlan {
  Rect area{0, 0, FrameWidth, FrameHeight};
  std::array<int16_t, FrameColours> entry{};  // -1 for an index the frame does not show
  std::optional<uint8_t> transparent;
  std::vector<GifColour> local_colours;  // empty: the frame uses the global table
};

// Plans the frame that follows before (none for the first): it covers only
// the area whose colours changed, and the pixels in it that kept their colour
// are transparent, through an entry that none of its changed pixels shows.
// Small sets of colours get a table of their own, whose shorter codes are
// worth its bytes; others go into the global table while it has room. When
// the changed pixels show every entry a table can hold, the area is written
// whole, without transparency.
GifFramePlan PlanGifFrame(const StoredFrame* before, const StoredFrame& picture,
                          GifColourTable& global);

// The bytes of the planned frame as they follow the stream's header: its
// graphic control (delay_cs, "do not dispose"), its image descriptor with its
// own table if it has one, and its compressed pixels, enlarged as rows says.
std::vector<uint8_t> EncodeGifFrame(const StoredFrame* before, const StoredFrame& picture,
                                    const GifFramePlan& plan, int32_t delay_cs,
                                    const IndexedRows& rows);

}  // namespace platform
