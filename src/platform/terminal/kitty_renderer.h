// SPDX-License-Identifier: MIT
// Frames as images of the kitty graphics protocol.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/frame.h"
#include "platform/terminal/indexed_png.h"
#include "platform/terminal/picture_renderer.h"
#include "platform/terminal/shown_frame.h"

namespace platform {

// The one image the display shows, drawn once and then edited in place.
constexpr uint32_t KittyImageId = 7013;
// Base64 bytes of one command's payload, as the protocol limits them.
constexpr size_t KittyChunkBytes = 4096;

// Appends bytes in base64, as the payloads go.
void AppendBase64(std::string_view bytes, std::string& out);

// The keys of the command that shows a PNG image at the cursor, offset by
// (x_offset, y_offset) pixels within the cell, in place of the image of the
// same id; the cursor stays where it is and no answer is sent.
std::string KittyShowKeys(int32_t x_offset, int32_t y_offset);
// The keys of the command that replaces the shown image's pixels from
// (left, top) on with those of a PNG image.
std::string KittyEditKeys(int32_t left, int32_t top);

// Appends a command of keys whose PNG file goes in its payload, in chunks.
void AppendKittyImage(std::string_view keys, std::span<const uint8_t> png, std::string& out);
// Appends a command of keys whose PNG file of size bytes the terminal reads
// from the shared memory object of that name.
void AppendKittySharedImage(std::string_view keys, const std::string& name, size_t size,
                            std::string& out);

// Draws the first frame as the whole picture, enlarged by whole pixels and
// placed in the text area's cells, and each later one that looks different as
// the rectangle that changed, edited into it, each as a PNG of colour indices.
// The files go through shared memory, uncompressed, where the terminal takes
// them so (it runs on this machine), else compressed in the commands.
class KittyRenderer final : public PictureRenderer {
 public:
  KittyRenderer(PictureShape shape, bool shared_memory)
      : shape_(shape), shared_memory_(shared_memory) {}
  KittyRenderer(const KittyRenderer&) = delete;
  KittyRenderer& operator=(const KittyRenderer&) = delete;
  ~KittyRenderer() override;

  void Fit(const TextArea& area) override;
  void Render(const Frame& frame, std::string& out) override;
  std::string_view LeaveSequence() const override;

 private:
  const PictureShape shape_;
  const bool shared_memory_;
  PicturePlacement placement_;
  IndexedPngEncoder png_;
  ShownFrame shown_;
};

}  // namespace platform
