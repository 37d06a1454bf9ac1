// An animated GIF that plays at the emulated pace, through giflib.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/output_file.h"
#include "platform/recorder.h"
#include "platform/settings.h"

struct GifFileType;
struct ColorMapObject;

namespace platform {

// Players treat delays below two hundredths as ten, so the GIF shows every
// second tick: a frame starts at the first tick recorded and every two ticks
// after, showing what the screen showed then. Each frame is whole and brings
// its own colour table, since palette cycling changes every colour at once.
// A frame's delay is the difference of its start and the next one's, each
// rounded to hundredths of emulated time, so delays are 2 or 3 and the total
// stays within half a hundredth of the emulated time. Where ticks were skipped
// (real time fell behind) a frame simply lasts longer. With --aspect=4:3 every
// fifth row is repeated (320 x 240), so colour indices stay exact.
class GifRecorder final : public Recorder {
 public:
  GifRecorder(std::string path, const Settings& settings);
  ~GifRecorder() override;
  void AddFrame(const Frame& frame) override;
  void Finish() override;

 private:
  struct Picture {
    int64_t tick = 0;
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> colours{};
  };
  struct GifCloser {
    void operator()(GifFileType* gif) const;
  };
  struct ColourMapFreer {
    void operator()(ColorMapObject* map) const;
  };

  static int WriteBytes(GifFileType* gif, const uint8_t* bytes, int length);
  // Hundredths of emulated time from the first frame to tick.
  int64_t Hundredths(int64_t tick) const;
  // Writes pending_, shown from its start until the tick end.
  void WritePending(int64_t end_tick);
  // Throws the failure that giflib reported, preferring the write error behind it.
  [[noreturn]] void Fail(int error);

  const RefreshRate rate_;
  const bool repeat_fifth_row_;
  OutputFile file_;
  std::exception_ptr write_error_;
  std::unique_ptr<ColorMapObject, ColourMapFreer> colour_map_;
  std::unique_ptr<GifFileType, GifCloser> gif_;
  // The GIF frame that waits for its delay, the start tick of that frame, the
  // last frame seen and the tick at which the next GIF frame starts.
  std::unique_ptr<Picture> pending_;
  int64_t pending_start_ = 0;
  std::unique_ptr<Picture> latest_;
  int64_t first_tick_ = -1;
  int64_t next_start_ = 0;
};

}  // namespace platform
