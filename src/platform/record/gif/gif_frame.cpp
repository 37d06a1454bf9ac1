// SPDX-License-Identifier: MIT
#include "platform/record/gif/gif_frame.h"

#include <algorithm>

#include "platform/machine/frame.h"
#include "platform/record/gif/gif_lzw.h"

namespace platform {

namespace {

constexpr int Colours = static_cast<int>(FrameColours);
// Bits of a code table for frames without a table of their own. The stream's header declares 256
// entries, so codes are sized for that however few are filled.
constexpr int GlobalTableBits = 8;
// Up to 32 colours a table of its own costs less than its longer codes would.
constexpr int LargestLocalTableBits = 5;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t GraphicControlLabel = 0xF9;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t LocalTableFlag = 0x80;
constexpr uint8_t TransparentFlag = 0x01;
// Disposal method 1, which sits in bits 2 to 4 of the graphic control's flags, above the
// transparency bit.
constexpr uint8_t DoNotDispose = 1 << 2;

// Low byte first, as GIF stores its words: 320 (0x0140) becomes 0x40, 0x01. Bits above the
// sixteenth are dropped.
void PutWord(std::vector<uint8_t>& out, int32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// The fewest bits that index a table of this many entries; at least 1.
int TableBits(size_t entries) {
  // Starts at 1, so 0, 1 and 2 entries all give 1; 32 entries give 5 and 33 give 6.
  int bits = 1;
  while ((size_t{1} << bits) < entries) {
    ++bits;
  }
  return bits;
}

GifColour EightBit(const uint8_t* six_bit) {
  return {EightBitLevel(six_bit[0]), EightBitLevel(six_bit[1]), EightBitLevel(six_bit[2])};
}

// The indices that the frame writes in its area: only the changed pixels'
// when keep_unchanged, else every pixel's.
struct ShownIndices {
  std::array<bool, Colours> shown{};
  bool any_kept = false;
};

// Marks palette indices, not colours: two indices of the same colour are both marked, and the
// planners merge them later.
ShownIndices FindShown(const StoredFrame& picture, const ColourChange& change, const Rect& area,
                       bool keep_unchanged) {
  ShownIndices result;
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    for (int32_t x = area.left; x < area.Right(); ++x) {
      const size_t pixel = static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(x);
      // A first frame is compared with itself, so no pixel counts as changed; keep_unchanged is
      // false then, and every pixel is marked all the same.
      if (!keep_unchanged || change.Changed(pixel)) {
        result.shown[picture.pixels[pixel]] = true;
      } else {
        result.any_kept = true;
      }
    }
  }
  return result;
}

// A table of the frame's own: each colour shown once, then the transparent entry.
void PlanLocal(const StoredFrame& picture, const ShownIndices& indices, GifFramePlan& plan) {
  // Every field set here is reset first, because PlanGifFrame may plan the same frame a second
  // time.
  plan.entry.fill(-1);
  plan.local_colours.clear();
  for (int i = 0; i < Colours; ++i) {
    if (!indices.shown[static_cast<size_t>(i)]) {
      continue;
    }
    const GifColour colour = EightBit(picture.colours.data() + i * 3);
    const auto same = std::find(plan.local_colours.begin(), plan.local_colours.end(), colour);
    // When the colour is new, same is the end of the table, so this is already the index at which
    // the push below puts it.
    plan.entry[static_cast<size_t>(i)] = static_cast<int16_t>(same - plan.local_colours.begin());
    if (same == plan.local_colours.end()) {
      plan.local_colours.push_back(colour);
    }
  }
  // Indices not shown whose colour is in the table: a kept pixel may take it.
  for (int i = 0; i < Colours; ++i) {
    const GifColour colour = EightBit(picture.colours.data() + i * 3);
    const auto same = std::find(plan.local_colours.begin(), plan.local_colours.end(), colour);
    if (!indices.shown[static_cast<size_t>(i)] && same != plan.local_colours.end()) {
      plan.entry[static_cast<size_t>(i)] = static_cast<int16_t>(same - plan.local_colours.begin());
    }
  }
  plan.transparent.reset();
  if (indices.any_kept) {
    // Added after both passes, so no colour lookup can land on this entry, black though it is. If
    // the shown colours already number Colours, the table ends up one entry too long, which
    // PlanGifFrame notices by its size.
    plan.transparent = static_cast<uint8_t>(plan.local_colours.size());
    plan.local_colours.push_back({0, 0, 0});
  }
}

// The global table for the frame, when its colours and a transparent entry fit.
bool PlanGlobal(const StoredFrame& picture, const ShownIndices& indices, GifColourTable& global,
                GifFramePlan& plan) {
  std::array<bool, GifColourTable::Entries> entry_shown{};
  // Distinct colours that the global table lacks, as pointers into picture's palette. They are
  // only collected here, so that a refusal leaves the table as it was.
  std::vector<const uint8_t*> missing;
  for (int i = 0; i < Colours; ++i) {
    if (!indices.shown[static_cast<size_t>(i)]) {
      continue;
    }
    const uint8_t* colour = picture.colours.data() + i * 3;
    const int32_t entry = global.Find(colour);
    if (entry >= 0) {
      entry_shown[static_cast<size_t>(entry)] = true;
    } else if (std::none_of(missing.begin(), missing.end(), [&](const uint8_t* other) {
                 return std::equal(colour, colour + 3, other);
               })) {
      missing.push_back(colour);
    }
  }
  // Checked before global or plan is touched: with 250 entries used, 6 missing colours fit and 7
  // make the function return false, leaving the caller's local plan in force.
  const int32_t size_after = global.Size() + static_cast<int32_t>(missing.size());
  if (size_after > GifColourTable::Entries) {
    return false;
  }
  std::optional<uint8_t> transparent;
  if (indices.any_kept) {
    // Any entry that no changed pixel shows can stand for transparency in this frame, whatever
    // colour it holds. Failing that, the first one after the missing colours serves: with 40
    // entries all shown and 3 colours missing, that is entry 43. It is not added to the table, so
    // a later frame may still fill it.
    const auto unshown = std::find(entry_shown.begin(), entry_shown.begin() + global.Size(), false);
    const int32_t free_entry = static_cast<int32_t>(unshown - entry_shown.begin());
    if (free_entry == global.Size() && size_after == GifColourTable::Entries) {
      return false;
    }
    transparent = static_cast<uint8_t>(free_entry < global.Size() ? free_entry : size_after);
  }
  for (const uint8_t* colour : missing) {
    global.Add(colour);
  }
  // An empty local table is what tells EncodeGifFrame to use the global one.
  plan.local_colours.clear();
  plan.transparent = transparent;
  // Looked up after the additions, and for indices not shown as well: a kept pixel whose colour
  // happens to be in the table may then be written as that colour instead of transparent.
  for (int i = 0; i < Colours; ++i) {
    plan.entry[static_cast<size_t>(i)] =
        static_cast<int16_t>(global.Find(picture.colours.data() + i * 3));
  }
  return true;
}

}  // namespace

// One slot for each 18-bit key that three six-bit levels form, -1 while the colour is absent.
// Levels must stay below 64: (63, 0, 1) has the key 258049, within the 262144 slots.
GifColourTable::GifColourTable() : entry_of_(size_t{1} << 18, -1) {}

// Does not look for the colour first. Adding one twice would use up a second entry, so PlanGlobal
// adds only colours that Find did not know.
int32_t GifColourTable::Add(const uint8_t* six_bit) {
  const auto entry = static_cast<int16_t>(colours_.size());
  colours_.push_back(EightBit(six_bit));
  entry_of_[Key(six_bit)] = entry;
  return entry;
}

// The length is the same however many entries are used, so the finished table fits exactly over
// the one written at the start.
std::array<uint8_t, GifColourTable::Entries * 3> GifColourTable::Bytes() const {
  std::array<uint8_t, Entries * 3> bytes{};
  for (size_t i = 0; i < colours_.size(); ++i) {
    std::copy(colours_[i].begin(), colours_[i].end(),
              bytes.begin() + static_cast<ptrdiff_t>(i * 3));
  }
  return bytes;
}

// Must be called in stream order, since it may add colours to global that later frames then find
// there. A local table is always planned first and stays in the plan unless PlanGlobal replaces
// it.
GifFramePlan PlanGifFrame(const StoredFrame* before, const StoredFrame& picture,
                          GifColourTable& global) {
  GifFramePlan plan;
  const ColourChange change(before != nullptr ? before->View() : picture.View(), picture.View());
  if (before != nullptr) {
    plan.area = change.ChangedArea();
    // A frame that changes nothing still takes its delay: one unchanged pixel.
    if (plan.area.Empty()) {
      // The pixel at the origin is unchanged, so the local table holds the transparent entry
      // alone.
      plan.area = {0, 0, 1, 1};
    }
  }
  ShownIndices indices = FindShown(picture, change, plan.area, before != nullptr);
  PlanLocal(picture, indices, plan);
  // The changed pixels fill the table and leave no entry for transparency. Planning the area whole
  // drops that entry, and one colour per index at most cannot exceed Colours.
  if (plan.local_colours.size() > Colours) {
    indices = FindShown(picture, change, plan.area, false);
    PlanLocal(picture, indices, plan);
  }
  // The transparent entry counts too: 31 colours with it make 32 entries and stay local, 32 with
  // it make 33 and try the global table. The result needs no check, as a refusal leaves the local
  // plan standing.
  if (TableBits(plan.local_colours.size()) > LargestLocalTableBits) {
    PlanGlobal(picture, indices, global, plan);
  }
  return plan;
}

// Works from its arguments alone and never sees the global table, which may be growing for later
// frames meanwhile. It needs the same before and picture that the plan was made from.
std::vector<uint8_t> EncodeGifFrame(const StoredFrame* before, const StoredFrame& picture,
                                    const GifFramePlan& plan, int32_t delay_cs,
                                    const IndexedRows& rows) {
  const ColourChange change(before != nullptr ? before->View() : picture.View(), picture.View());
  const Rect& area = plan.area;
  const int32_t scale = rows.Scale();
  // Rows are placed through rows because a source row may be repeated a different number of times
  // than its neighbour; columns simply repeat scale times.
  const int32_t top = rows.FirstRow(area.top);
  const int32_t height = rows.FirstRow(area.Bottom()) - top;
  const int32_t width = area.width * scale;
  std::vector<LzwPixel> pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = area.top; y < area.Bottom(); ++y) {
    const size_t row_start = pixels.size();
    for (int32_t x = area.left; x < area.Right(); ++x) {
      const size_t pixel = static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(x);
      // May be -1, but only for a kept pixel in a plan with transparency, where the value is
      // replaced below. Without transparency, every index in the area was given an entry.
      const int16_t own = plan.entry[picture.pixels[pixel]];
      LzwPixel value{static_cast<uint8_t>(own), static_cast<uint8_t>(own)};
      if (plan.transparent && !change.Changed(pixel)) {
        // Either transparent or, where the table has it, its own colour.
        value = {*plan.transparent, static_cast<uint8_t>(own >= 0 ? own : *plan.transparent)};
      }
      pixels.insert(pixels.end(), static_cast<size_t>(scale), value);
    }
    // Counts from 1 because the row itself is already there.
    for (int32_t copy = 1, row_end = static_cast<int32_t>(pixels.size()); copy < rows.Copies(y);
         ++copy) {
      pixels.insert(pixels.end(), pixels.begin() + static_cast<ptrdiff_t>(row_start),
                    pixels.begin() + row_end);
    }
  }

  std::vector<uint8_t> out = {
      ExtensionIntroducer, GraphicControlLabel, 4,
      static_cast<uint8_t>(plan.transparent ? DoNotDispose | TransparentFlag : DoNotDispose)};
  PutWord(out, delay_cs);
  // Without the transparent flag a decoder ignores this byte, so 0 will do.
  out.push_back(plan.transparent.value_or(0));
  out.push_back(0);
  out.push_back(ImageSeparator);
  PutWord(out, area.left * scale);
  // Already in enlarged rows, unlike area.left, which is still to be scaled.
  PutWord(out, top);
  PutWord(out, width);
  PutWord(out, height);
  int table_bits = GlobalTableBits;
  if (plan.local_colours.empty()) {
    out.push_back(0);
  } else {
    table_bits = TableBits(plan.local_colours.size());
    // The size field holds the bits less one: a table of 32 entries is written as 0x80 | 4.
    out.push_back(static_cast<uint8_t>(LocalTableFlag | (table_bits - 1)));
    // GIF tables have a power of two of entries, so the rest is padded with black: 20 colours take
    // 5 bits and 12 padding entries.
    for (size_t i = 0; i < (size_t{1} << table_bits); ++i) {
      const GifColour colour = i < plan.local_colours.size() ? plan.local_colours[i] : GifColour{};
      out.insert(out.end(), colour.begin(), colour.end());
    }
  }
  // GIF's LZW starts at two bits even for a table of two entries.
  const std::vector<uint8_t> data = CompressGifPixels(pixels, std::max(table_bits, 2));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace platform
