// SPDX-License-Identifier: MIT
#include "platform/terminal/kitty_renderer.h"

#include "platform/picture/indexed_rows.h"
#include "platform/terminal/shared_picture.h"
#include "platform/terminal/terminal_escapes.h"

namespace platform {

namespace {

// Deletes the image and frees its data; quietly, so no answer reaches the keys.
constexpr std::string_view DeleteImage = "\x1b_Ga=d,d=I,i=7013,q=2\x1b\\";

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Standard Base64 with padding: each three bytes are packed into a 24-bit word and come out as
// four six-bit digits, the highest first. Empty input appends nothing.
void AppendBase64(std::string_view bytes, std::string& out) {
  const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  size_t at = 0;
  for (; at + 3 <= size; at += 3) {
    const uint32_t word = (uint32_t{data[at]} << 16) | (uint32_t{data[at + 1]} << 8) | data[at + 2];
    out += Base64Digits[(word >> 18) & 63];
    out += Base64Digits[(word >> 12) & 63];
    out += Base64Digits[(word >> 6) & 63];
    out += Base64Digits[word & 63];
  }
  // One or two bytes are left, and the missing ones count as zero. A lone 0x4D makes the word
  // 0x4D0000, whose first two digits are 19 and 16, so it ends as "TQ=="; two bytes give three
  // digits and one '='.
  if (at < size) {
    const uint32_t word =
        (uint32_t{data[at]} << 16) | (at + 1 < size ? uint32_t{data[at + 1]} << 8 : 0);
    out += Base64Digits[(word >> 18) & 63];
    out += Base64Digits[(word >> 12) & 63];
    out += at + 1 < size ? Base64Digits[(word >> 6) & 63] : '=';
    out += '=';
  }
}

// Transmits and displays in one command. X and Y shift the picture within the cell at the cursor,
// and C=1 keeps the cursor where it is.
std::string KittyShowKeys(int32_t x_offset, int32_t y_offset) {
  std::string keys = "a=T,i=";
  AppendNumber(KittyImageId, keys);
  keys += ",f=100,q=2,C=1,X=";
  AppendNumber(x_offset, keys);
  keys += ",Y=";
  AppendNumber(y_offset, keys);
  return keys;
}

// left and top are in pixels of the enlarged image, not of the frame or the screen.
std::string KittyEditKeys(int32_t left, int32_t top) {
  // r=1 edits the image's own (its first) frame, X=1 replaces its pixels.
  std::string keys = "a=f,r=1,i=";
  AppendNumber(KittyImageId, keys);
  keys += ",f=100,q=2,X=1,x=";
  AppendNumber(left, keys);
  keys += ",y=";
  AppendNumber(top, keys);
  return keys;
}

// Only the first chunk carries the keys; the later ones have just m, which is 1 until the last.
void AppendKittyImage(std::string_view keys, std::span<const uint8_t> png, std::string& out) {
  std::string payload;
  AppendBase64({reinterpret_cast<const char*>(png.data()), png.size()}, payload);

  // The test for at == 0 sends one chunk even for an empty payload. The terminal wants the chunks
  // before the last to be whole groups of four digits, so KittyChunkBytes must be a multiple of 4.
  for (size_t at = 0; at < payload.size() || at == 0; at += KittyChunkBytes) {
    const bool more = at + KittyChunkBytes < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, KittyChunkBytes);
    out += "\x1b\\";
  }
}

// The payload is the object's name, not the picture; S tells the terminal how many bytes to read
// from it.
void AppendKittySharedImage(std::string_view keys, const std::string& name, size_t size,
                            std::string& out) {
  out += "\x1b_G";
  out += keys;
  out += ",t=s,S=";
  AppendNumber(static_cast<int64_t>(size), out);
  out += ';';
  AppendBase64(name, out);
  out += "\x1b\\";
}

KittyRenderer::~KittyRenderer() {
  if (shared_memory_) {
    UnshareAll();
  }
}

// A new placement makes the picture on the screen useless as a base for edits, so the next frame
// is drawn anew.
void KittyRenderer::Fit(const TextArea& area) {
  placement_ = PlacePicture(area, shape_);
  shown_.Forget();
}

void KittyRenderer::Render(const Frame& frame, std::string& out) {
  const ShownFrame::Change change = shown_.Update(frame, out);
  if (change.Empty()) {
    return;
  }
  const IndexedRows rows({shape_.four_three, placement_.scale});
  std::string keys;
  if (change.cleared) {
    // The cursor can only reach whole cells, so the remainder goes into the keys: left 100 with
    // cells 9 wide is cell 11 and X=1.
    AppendMoveTo(placement_.top / placement_.cell_height, placement_.left / placement_.cell_width,
                 out);
    keys = KittyShowKeys(placement_.left % placement_.cell_width,
                         placement_.top % placement_.cell_height);
  } else {
    // Columns all widen by the same scale, but a row's place comes from the same rows the encoder
    // uses, so the patch lands where its lines belong.
    keys = KittyEditKeys(change.area.left * placement_.scale, rows.FirstRow(change.area.top));
  }
  if (shared_memory_) {
    const std::span<const uint8_t> png = png_.Encode(frame, change.area, rows, PngPacking::Stored);
    const SharedPicture shared = SharePicture(png);
    if (shared.lost_one) {
      // What an unread object held never reached the screen: draw anew next time.
      shown_.Forget();
    }
    if (!shared.name.empty()) {
      AppendKittySharedImage(keys, shared.name, png.size(), out);
      return;
    }
  }
  // Also reached when sharing gave no name: the same keys still hold, but the area is encoded
  // again, compressed, since its bytes now pass through the terminal's input.
  AppendKittyImage(keys, png_.Encode(frame, change.area, rows, PngPacking::Compressed), out);
}

std::string_view KittyRenderer::LeaveSequence() const {
  return DeleteImage;
}

}  // namespace platform
