// SPDX-License-Identifier: MIT
// The frame a picture last showed, so that a backend draws again only the
// pixels whose index or colour changed since.
#pragma once

#include "platform/machine/frame.h"
#include "platform/window/frame_scaler.h"

namespace platform {

class ShownFrame {
 public:
  // The picture was cleared or moved: the next frame is drawn whole.
  void Forget() { valid_ = false; }
  // What FrameScaler::Draw compares frame against: null when it must be drawn whole.
  const FrameScaler::Shown* ChangesTo(const Frame& frame);
  // frame is what the picture shows now.
  void Remember(const Frame& frame);

 private:
  StoredFrame stored_;
  FrameScaler::Shown shown_{stored_.pixels};
  bool valid_ = false;
};

}  // namespace platform
