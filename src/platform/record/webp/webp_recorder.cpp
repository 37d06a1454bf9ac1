// SPDX-License-Identifier: MIT
#include "platform/record/webp/webp_recorder.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "platform/record/emulated_time.h"

namespace platform {

namespace {

constexpr int64_t MillisecondsPerSecond = 1000;
#ifdef __GLIBC__
constexpr int MmapThresholdBytes = 32 << 20;
constexpr int TrimThresholdBytes = 128 << 20;
#endif
constexpr long RiffSizeOffset = 4;
constexpr long FlagsOffset = 20;  // in the extended header
constexpr uint32_t ChunkHeaderBytes = 8;
constexpr uint32_t FrameHeaderBytes = 16;  // an ANMF chunk's own fields, before its image
constexpr uint8_t HasAlpha = 0x10;
constexpr uint8_t HasAnimation = 0x02;
constexpr uint8_t DoNotBlend = 0x02;
constexpr uint32_t OpaqueBlack = 0xFF000000;  // alpha, red, green, blue
// The container's 24-bit durations; a longer pause is cut to this.
constexpr int64_t LongestDurationMs = (1 << 24) - 1;

[[noreturn]] void Fail(const std::string& what) {
  throw PlatformError("--record: WebP: " + what);
}

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i) & 0xFF));
  }
}

void PutFourcc(std::vector<uint8_t>& out, const char (&fourcc)[5]) {
  for (size_t i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(fourcc[i]));
  }
}

void PutChunkHeader(std::vector<uint8_t>& out, const char (&fourcc)[5], uint32_t size) {
  PutFourcc(out, fourcc);
  Put(out, size, 4);
}

}  // namespace

WebpRecorder::WebpRecorder(std::string path, RefreshRate rate, PictureShape shape)
    : rate_(rate), rows_({shape.four_three, shape.ScaleOr(1)}), file_(std::move(path)) {
  // The encoder allocates and frees its working buffers, several hundred kB,
  // for every frame, each on a thread of its own. With glibc's default
  // thresholds they are handed back to the kernel and faulted in anew each
  // time, which costs a tenth of the encoding time or more; keep them in the heap.
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, TrimThresholdBytes);
#endif
  // The file header, its size filled in at the end; the extended header, its
  // alpha flag set at the end if a frame needs it; the animation's background
  // (opaque black, as players may show it) and "loop for ever".
  std::vector<uint8_t> header;
  PutChunkHeader(header, "RIFF", 0);
  PutFourcc(header, "WEBP");
  PutChunkHeader(header, "VP8X", 10);
  Put(header, HasAnimation, 4);
  Put(header, static_cast<uint64_t>(rows_.Width() - 1), 3);
  Put(header, static_cast<uint64_t>(rows_.Height() - 1), 3);
  PutChunkHeader(header, "ANIM", 6);
  Put(header, OpaqueBlack, 4);
  Put(header, 0, 2);
  file_.Write(header);
  riff_bytes_ = header.size() - ChunkHeaderBytes;
}

WebpRecorder::~WebpRecorder() = default;

void WebpRecorder::AddFrame(const Frame& frame) {
  if (first_tick_ < 0) {
    first_tick_ = frame.tick;
  }
  auto picture = std::make_shared<StoredFrame>();
  picture->Store(frame);
  const int64_t start_ms = RoundedTime(frame.tick - first_tick_, rate_, MillisecondsPerSecond);
  encoding_.Start([before = before_, picture,
                   &rows = rows_] { return EncodeWebpFrame(before.get(), *picture, rows); },
                  start_ms);
  before_ = std::move(picture);
  if (encoding_.Size() > encoding_.Workers()) {
    WriteOldest(encoding_.NoteAt(1));
  }
}

void WebpRecorder::WriteOldest(int64_t end_ms) {
  const int64_t duration_ms = std::min(end_ms - encoding_.NoteAt(0), LongestDurationMs);
  const WebpFrame frame = encoding_.TakeOldest();
  const auto image_bytes = static_cast<uint32_t>(frame.image.size());
  std::vector<uint8_t> header;
  PutChunkHeader(header, "ANMF", FrameHeaderBytes + image_bytes);
  Put(header, static_cast<uint64_t>(frame.area.left / 2), 3);
  Put(header, static_cast<uint64_t>(frame.area.top / 2), 3);
  Put(header, static_cast<uint64_t>(frame.area.width - 1), 3);
  Put(header, static_cast<uint64_t>(frame.area.height - 1), 3);
  Put(header, static_cast<uint64_t>(duration_ms), 3);
  header.push_back(frame.blend ? 0 : DoNotBlend);
  riff_bytes_ += header.size() + image_bytes;
  any_alpha_ = any_alpha_ || frame.alpha;
  if (riff_bytes_ > std::numeric_limits<uint32_t>::max()) {
    Fail("the animation outgrows the 4 GiB a WebP file can hold");
  }
  file_.Write(header);
  file_.Write(frame.image);
}

void WebpRecorder::Finish() {
  const int64_t end_ms =
      before_ ? RoundedTime(before_->tick + 1 - first_tick_, rate_, MillisecondsPerSecond) : 0;
  while (!encoding_.Empty()) {
    WriteOldest(encoding_.Size() > 1 ? encoding_.NoteAt(1) : end_ms);
  }
  std::vector<uint8_t> size;
  Put(size, riff_bytes_, 4);
  file_.WriteAt(RiffSizeOffset, size);
  if (any_alpha_) {
    const std::array<uint8_t, 1> flags = {HasAlpha | HasAnimation};
    file_.WriteAt(FlagsOffset, flags);
  }
  file_.Commit();
}

}  // namespace platform
