// SPDX-License-Identifier: MIT
// The pictures the terminal backend sends where the terminal draws pixels:
// sixel images read back by libsixel's decoder, kitty images by libpng's.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/indexed_png.h"
#include "platform/terminal/kitty_renderer.h"
#include "platform/terminal/shared_picture.h"
#include "platform/terminal/sixel_renderer.h"
#include "platform/terminal/terminal_escapes.h"
#include "support/frame_match.h"
#include "support/scratch_directory.h"

namespace platform {
namespace {

// A frame of every index in a pattern, each index its own colour.
struct TestFrame {
  std::array<uint8_t, FrameBufferBytes> pixels{};
  std::array<uint8_t, ColourTableBytes> colours{};

  TestFrame() {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const size_t x = i % FrameWidth;
      const size_t y = i / FrameWidth;
      pixels[i] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % FrameColours);
    }
    for (size_t index = 0; index < FrameColours; ++index) {
      colours[index * 3] = static_cast<uint8_t>(index % 64);
      colours[index * 3 + 1] = static_cast<uint8_t>((index * 7 + 5) % 64);
      colours[index * 3 + 2] = static_cast<uint8_t>(63 - index / 4);
    }
  }
  Frame View(int64_t tick = 1) const { return {tick, pixels, colours}; }
};

// The 4:3 rows of a picture at scale: every fifth frame row twice.
std::vector<int32_t> FourThreeRows(int32_t scale) {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    rows.insert(rows.end(), static_cast<size_t>((y % 5 == 4 ? 2 : 1) * scale), y);
  }
  return rows;
}

bool Near(uint32_t shown, uint32_t wanted, int levels) {
  for (const int shift : {16, 8, 0}) {
    const int a = static_cast<int>((shown >> shift) & 0xFF);
    const int b = static_cast<int>((wanted >> shift) & 0xFF);
    if (std::abs(a - b) > levels) {
      return false;
    }
  }
  return true;
}

uint32_t Packed(EightBitRgb colour) {
  return uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
}

struct SixelCase {
  std::string name;
  int32_t scale;
  int32_t left_pad;
  int32_t left;  // frame columns sent
  int32_t right;
  bool rows_left_out;  // every seventh image row shows nothing
};

void PrintTo(const SixelCase& test, std::ostream* out) {
  *out << test.name;
}

class SixelImage : public testing::TestWithParam<SixelCase> {};

// Every pixel of the decoded image is its frame pixel's colour within what
// percent can say (a channel in hundredths is within two eight-bit levels),
// the columns sent after the pad; a row left out shows nothing of the frame.
TEST_P(SixelImage, DecodesToTheFrameAtItsScale) {
  const SixelCase& test = GetParam();
  const int32_t scale = test.scale;
  TestFrame frame;
  // Long runs of one colour, broken here and there, as the figures draw them.
  for (size_t i = FrameBufferBytes / 2; i < FrameBufferBytes; ++i) {
    frame.pixels[i] = i % 97 == 0 ? 200 : static_cast<uint8_t>(i / (FrameWidth * 9));
  }
  std::vector<int32_t> rows = FourThreeRows(scale);
  if (test.rows_left_out) {
    for (size_t y = 3; y < rows.size(); y += 7) {
      rows[y] = -1;
    }
  }
  std::string sixel;
  SixelScratch encoder;
  AppendSixelImage({frame.pixels, frame.colours, rows, scale, test.left_pad, test.left, test.right},
                   encoder, sixel);

  const ScratchDirectory scratch;
  std::ofstream(scratch / "frame.six", std::ios::binary) << sixel;
  ASSERT_EQ(
      std::system(
          ("sixel2png -i " + (scratch / "frame.six") + " -o " + (scratch / "frame.png")).c_str()),
      0);
  const Picture image = ReadPng(scratch / "frame.png");
  ASSERT_EQ(image.width, test.left_pad + (test.right - test.left) * scale);
  ASSERT_EQ(image.height, static_cast<int>(rows.size()));
  const Picture decoded = PictureOf(image, {0, 0, image.width, image.height});
  for (int y = 0; y < decoded.height; ++y) {
    if (rows[static_cast<size_t>(y)] < 0) {
      continue;
    }
    for (int x = test.left_pad; x < decoded.width; ++x) {
      const uint8_t index =
          frame.pixels[static_cast<size_t>(rows[static_cast<size_t>(y)]) * FrameWidth +
                       static_cast<size_t>(test.left + (x - test.left_pad) / scale)];
      const uint32_t wanted = Packed(EightBitColour(frame.colours, index));
      ASSERT_TRUE(Near(decoded.At(x, y), wanted, 2))
          << "at " << x << "," << y << ": " << std::hex << decoded.At(x, y) << " for " << wanted;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, SixelImage,
    testing::Values(SixelCase{"WholeAtScale1", 1, 0, 0, FrameWidth, false},
                    SixelCase{"WholeAtScale2", 2, 0, 0, FrameWidth, false},
                    SixelCase{"WholeAtScale3", 3, 0, 0, FrameWidth, false},
                    SixelCase{"ColumnsAfterAPad", 2, 7, 17, 203, false},
                    SixelCase{"OneColumnWithRowsLeftOut", 3, 4, 319, 320, true},
                    SixelCase{"RowsLeftOut", 2, 0, 0, FrameWidth, true}),
    [](const testing::TestParamInfo<SixelCase>& info) { return info.param.name; });

// Images go at the cursor whatever the sixel display mode was; on leaving,
// the mode is set again where the terminal had it set, and only there.
TEST(SixelRenderer, GivesTheDisplayModeBackAsTheTerminalHadIt) {
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "set" : "reset");
    SixelRenderer renderer(PictureShape{}, set);
    renderer.Fit({80, 30, 800, 600});
    const TestFrame frame;
    std::string first;
    renderer.Render(frame.View(1), first);
    EXPECT_NE(first.find("\x1b[?80l"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[?80h"), std::string::npos);
    const std::string leave(renderer.LeaveSequence());
    EXPECT_TRUE(leave.starts_with(ClearToBlack));
    EXPECT_EQ(leave.find("\x1b[?80h") != std::string::npos, set);
  }
}

// The raster attributes and the cursor of each image the renderer sends.
struct SentImage {
  int row = 0;  // cell, from 0
  int column = 0;
  int width = 0;
  int height = 0;
};

std::vector<SentImage> SentImages(const std::string& bytes) {
  std::vector<SentImage> images;
  const std::regex image("\x1b\\[(\\d+);(\\d+)H\x1bP0;1;0q\"1;1;(\\d+);(\\d+)");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), image);
       it != std::sregex_iterator(); ++it) {
    images.push_back({std::stoi((*it)[1]) - 1, std::stoi((*it)[2]) - 1, std::stoi((*it)[3]),
                      std::stoi((*it)[4])});
  }
  return images;
}

// 800 x 600 pixels in 80 x 30 cells of 10 x 20. The last row and a band
// above it stay free (an image reaching into it would scroll the screen):
// scale 2, the 640 x 480 picture centred in 800 x 575 at (80, 47), in cell 8
// across and 2 down, whose top is 7 rows above the picture's.
constexpr TextArea Area800x600{80, 30, 800, 600};

TEST(SixelRenderer, SendsTheWholePictureFirstThenFromTheCellOfTheFirstChangedRow) {
  SixelRenderer renderer(PictureShape{}, false);
  renderer.Fit(Area800x600);
  TestFrame frame;
  std::string first;
  renderer.Render(frame.View(1), first);
  const std::vector<SentImage> whole = SentImages(first);
  ASSERT_EQ(whole.size(), 1u) << "one image for the whole picture";
  EXPECT_LT(first.find("\x1b[?80l"), first.find("\x1bP")) << "images not put at the cursor";
  EXPECT_EQ(whole[0].row, 2);
  EXPECT_EQ(whole[0].column, 8);
  EXPECT_EQ(whole[0].width, 640);
  EXPECT_EQ(whole[0].height, 487);

  std::string same;
  renderer.Render(frame.View(2), same);
  EXPECT_EQ(same, "") << "a frame that looks the same sends nothing";

  // Frame rows 101 and 102 change: picture rows 242 to 245 (20 fifth rows
  // before them repeated, all twice at scale 2), screen rows 289 to 292. An
  // image starts at the top of a cell, 280 here: it begins with the nine
  // rows above, which did not change.
  for (size_t x = 0; x < FrameWidth; ++x) {
    frame.pixels[101 * FrameWidth + x] ^= 1;
    frame.pixels[102 * FrameWidth + x] ^= 1;
  }
  std::string changed;
  renderer.Render(frame.View(3), changed);
  const std::vector<SentImage> part = SentImages(changed);
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part[0].row, 14);
  EXPECT_EQ(part[0].column, 8);
  EXPECT_EQ(part[0].height, 13);

  // A block of frame columns 31 to 36 changes: the image starts at the cell
  // holding picture column 62 (screen 142), 14 across, with two pixels of
  // nothing before the twelve columns.
  for (size_t y = 100; y < 104; ++y) {
    for (size_t x = 31; x < 37; ++x) {
      frame.pixels[y * FrameWidth + x] ^= 0x55;
    }
  }
  std::string block;
  renderer.Render(frame.View(5), block);
  const std::vector<SentImage> columns = SentImages(block);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].row, 14);
  EXPECT_EQ(columns[0].column, 14);
  EXPECT_EQ(columns[0].width, 14);
  EXPECT_EQ(columns[0].height, 15);

  // Every colour turns (a step of the fade): the whole picture again.
  for (uint8_t& level : frame.colours) {
    level ^= 1;
  }
  std::string turned;
  renderer.Render(frame.View(4), turned);
  const std::vector<SentImage> all = SentImages(turned);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].row, 2);
  EXPECT_EQ(all[0].height, 487);
}

std::vector<uint8_t> Base64Decoded(const std::string& text) {
  constexpr std::string_view Digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t word = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') {
      break;
    }
    word = word << 6 | static_cast<uint32_t>(Digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(word >> bits));
    }
  }
  return bytes;
}

// The commands of a kitty image, as the terminal reads them: each one's
// control keys and payload, with nothing between or after them.
struct KittyCommand {
  std::string control;
  std::string payload;
};

std::vector<KittyCommand> KittyCommands(const std::string& out) {
  const std::regex command("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
  std::vector<KittyCommand> commands;
  size_t covered = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), command);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(static_cast<size_t>(it->position()), covered) << "bytes between the commands";
    covered = static_cast<size_t>(it->position() + it->length());
    commands.push_back({(*it)[1], (*it)[2]});
  }
  EXPECT_EQ(covered, out.size());
  return commands;
}

// The transmission's payload, each chunk at most KittyChunkBytes, none empty,
// each but the last marked as followed by more; a failure where it is not so.
std::string ChunkedPayload(const std::vector<KittyCommand>& commands) {
  std::string payload;
  for (size_t i = 0; i < commands.size(); ++i) {
    const bool last = i + 1 == commands.size();
    EXPECT_TRUE(commands[i].control.ends_with(last ? "m=0" : "m=1"))
        << "chunk " << i << " of " << commands.size() << ": " << commands[i].control;
    EXPECT_LE(commands[i].payload.size(), KittyChunkBytes) << "chunk " << i;
    EXPECT_FALSE(commands[i].payload.empty()) << "chunk " << i;
    payload += commands[i].payload;
  }
  return payload;
}

// A PNG file's pixels in RGB, read by libpng, which checks every checksum;
// empty when it finds a fault.
struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

DecodedPng DecodePng(const std::vector<uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    ADD_FAILURE() << "not a PNG file: " << image.message;
    return decoded;
  }
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, PNG_FORMAT_FLAG_COLORMAP)
      << "the pixels are colour indices";
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "a faulty PNG file: " << image.message;
    return decoded;
  }
  decoded = {static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgb)};
  return decoded;
}

// Bytes that do not compress, so that the payload's size follows their count.
std::vector<uint8_t> Noise(size_t size) {
  std::mt19937 random(2654435761u);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(random() >> 24);
  }
  return bytes;
}

// A kitty image: one transmission in chunks, the first with the image's
// keys, whose payload is the file.
TEST(KittyImage, IsOneTransmissionInChunks) {
  const std::vector<uint8_t> file = Noise(100'000);
  std::string out;
  AppendKittyImage(KittyShowKeys(3, 7), file, out);
  const std::vector<KittyCommand> commands = KittyCommands(out);
  ASSERT_GT(commands.size(), 2u);
  EXPECT_EQ(commands.front().control, "a=T,i=7013,f=100,q=2,C=1,X=3,Y=7,m=1");
  for (size_t i = 1; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].control, i + 1 < commands.size() ? "m=1" : "m=0");
  }
  EXPECT_EQ(Base64Decoded(ChunkedPayload(commands)), file);
}

struct PayloadSize {
  const char* name;
  size_t base64_bytes;
};

void PrintTo(const PayloadSize& size, std::ostream* out) {
  *out << size.name;
}

class KittyChunks : public testing::TestWithParam<PayloadSize> {};

// Around whole numbers of chunks: a payload that fills its last chunk exactly
// ends there, with m=0, and no empty chunk follows.
TEST_P(KittyChunks, EndWithTheLastChunkThatHoldsPayload) {
  const size_t wanted = GetParam().base64_bytes;
  const std::vector<uint8_t> file = Noise(wanted / 4 * 3);
  std::string out;
  AppendKittyImage(KittyShowKeys(0, 0), file, out);
  const std::vector<KittyCommand> commands = KittyCommands(out);
  EXPECT_EQ(commands.size(), (wanted + KittyChunkBytes - 1) / KittyChunkBytes);
  const std::string payload = ChunkedPayload(commands);
  EXPECT_EQ(payload.size(), wanted);
  EXPECT_EQ(Base64Decoded(payload), file);
}

INSTANTIATE_TEST_SUITE_P(PayloadSizes, KittyChunks,
                         testing::Values(PayloadSize{"UnderOneChunk", KittyChunkBytes - 4},
                                         PayloadSize{"OneChunkExactly", KittyChunkBytes},
                                         PayloadSize{"OverOneChunk", KittyChunkBytes + 4},
                                         PayloadSize{"ThreeChunksExactly", 3 * KittyChunkBytes}),
                         [](const testing::TestParamInfo<PayloadSize>& info) {
                           return info.param.name;
                         });

struct PngCase {
  std::string name;
  int32_t scale;
  bool four_three;
  Rect area;
  PngPacking packing;
};

void PrintTo(const PngCase& test, std::ostream* out) {
  *out << test.name;
}

class IndexedPng : public testing::TestWithParam<PngCase> {};

// The file decodes to the area's colours at its scale, each pixel its own
// frame pixel's: at the usual scales and one beyond them, in 4:3 with its
// repeated rows, stored in several blocks or compressed.
TEST_P(IndexedPng, DecodesToTheAreaAtItsScale) {
  const PngCase& test = GetParam();
  const TestFrame frame;
  const IndexedRows rows({test.four_three, test.scale});
  IndexedPngEncoder encoder;
  const std::span<const uint8_t> file = encoder.Encode(frame.View(), test.area, rows, test.packing);
  const DecodedPng png = DecodePng({file.begin(), file.end()});
  const int32_t top = rows.FirstRow(test.area.top);
  const int32_t bottom =
      rows.FirstRow(test.area.Bottom() - 1) + rows.Copies(test.area.Bottom() - 1);
  ASSERT_EQ(png.width, test.area.width * test.scale);
  ASSERT_EQ(png.height, bottom - top);
  std::vector<uint8_t> wanted;
  for (int32_t y = test.area.top; y < test.area.Bottom(); ++y) {
    for (int32_t copy = 0; copy < rows.Copies(y); ++copy) {
      for (int32_t x = test.area.left * test.scale; x < test.area.Right() * test.scale; ++x) {
        const EightBitRgb colour = EightBitColour(
            frame.colours, frame.pixels[static_cast<size_t>(y) * FrameWidth + x / test.scale]);
        wanted.insert(wanted.end(), {colour.red, colour.green, colour.blue});
      }
    }
  }
  EXPECT_EQ(png.rgb, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, IndexedPng,
    testing::Values(
        PngCase{"WholeAtScale1", 1, false, {0, 0, FrameWidth, FrameHeight}, PngPacking::Stored},
        PngCase{
            "WholeAtScale2In4To3", 2, true, {0, 0, FrameWidth, FrameHeight}, PngPacking::Stored},
        PngCase{"AreaAtScale3In4To3", 3, true, {17, 3, 101, 150}, PngPacking::Stored},
        PngCase{"AreaAtScale4", 4, false, {300, 190, 20, 10}, PngPacking::Stored},
        PngCase{"OnePixelAtScale5In4To3", 5, true, {9, 4, 1, 1}, PngPacking::Stored},
        PngCase{
            "WholeCompressed", 2, true, {0, 0, FrameWidth, FrameHeight}, PngPacking::Compressed},
        PngCase{"AreaCompressed", 3, false, {5, 6, 70, 80}, PngPacking::Compressed}),
    [](const testing::TestParamInfo<PngCase>& info) { return info.param.name; });

// The renderer sends the picture at the text area's pixel offset within the
// cell that holds its corner, and nothing for a frame that looks the same.
TEST(KittyRenderer, PlacesThePictureWithinItsCellAndSendsOnlyNewLooks) {
  KittyRenderer renderer(PictureShape{}, false);
  renderer.Fit({79, 33, 792, 594});  // cells of 10 x 18: picture at (76, 57)
  TestFrame frame;
  std::string first;
  renderer.Render(frame.View(1), first);
  EXPECT_NE(first.find("\x1b[4;8H\x1b_Ga=T,i=7013,f=100,q=2,C=1,X=6,Y=3,"), std::string::npos);
  std::string same;
  renderer.Render(frame.View(2), same);
  EXPECT_EQ(same, "");
}

// The one image of a kitty terminal as the renderer's commands leave it:
// shown whole by a=T, its pixels replaced in a rectangle by a=f, the pixels
// inflated from the payload or read from the shared memory object it names,
// which is removed then, as the terminal does.
struct KittyScreen {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  int shows = 0;
  int edits = 0;
  Rect last_edit;

  void Take(const std::string& bytes) {
    const std::regex command("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
    std::map<std::string, std::string> keys;
    std::string payload;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), command);
         it != std::sregex_iterator(); ++it) {
      std::map<std::string, std::string> chunk;
      std::stringstream list((*it)[1]);
      for (std::string pair; std::getline(list, pair, ',');) {
        chunk[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      }
      if (keys.empty()) {
        keys = chunk;
      }
      payload += (*it)[2];
      if (chunk["m"] != "1") {
        Apply(keys, payload);
        keys.clear();
        payload.clear();
      }
    }
  }

  void Apply(std::map<std::string, std::string>& keys, const std::string& payload) {
    if (keys["a"] == "d") {
      rgb.clear();
      return;
    }
    ASSERT_EQ(keys["f"], "100");
    const DecodedPng png = DecodePng(File(keys, payload));
    const int w = png.width;
    const int h = png.height;
    const std::vector<uint8_t>& data = png.rgb;
    ASSERT_EQ(data.size(), static_cast<size_t>(w) * h * 3);
    if (keys["a"] == "T") {
      width = w;
      height = h;
      rgb = data;
      ++shows;
      return;
    }
    ASSERT_EQ(keys["a"], "f");
    ASSERT_EQ(keys["r"], "1");
    ASSERT_EQ(keys["X"], "1");
    last_edit = {std::stoi(keys["x"]), std::stoi(keys["y"]), w, h};
    ASSERT_LE(last_edit.Right(), width);
    ASSERT_LE(last_edit.Bottom(), height);
    for (int y = 0; y < h; ++y) {
      std::copy_n(&data[static_cast<size_t>(y) * w * 3], w * 3,
                  &rgb[(static_cast<size_t>(last_edit.top + y) * width + last_edit.left) * 3]);
    }
    ++edits;
  }

  static std::vector<uint8_t> File(std::map<std::string, std::string>& keys,
                                   const std::string& payload) {
    std::vector<uint8_t> decoded = Base64Decoded(payload);
    if (keys["t"] == "s") {
      const std::string name(decoded.begin(), decoded.end());
      const int fd = shm_open(name.c_str(), O_RDONLY, 0);
      EXPECT_GE(fd, 0) << name;
      std::vector<uint8_t> data(std::stoul(keys["S"]));
      EXPECT_EQ(pread(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
      close(fd);
      shm_unlink(name.c_str());
      return data;
    }
    return decoded;
  }
};

// The picture's RGB at scale in 4:3, as the terminal should show it.
std::vector<uint8_t> PictureRgb(const TestFrame& frame, int32_t scale) {
  std::vector<uint8_t> rgb;
  for (const int32_t row : FourThreeRows(scale)) {
    for (int32_t x = 0; x < FrameWidth * scale; ++x) {
      const EightBitRgb colour = EightBitColour(
          frame.colours, frame.pixels[static_cast<size_t>(row) * FrameWidth + x / scale]);
      rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
  }
  return rgb;
}

// Our shared memory objects still there.
int SharedObjectsLeft() {
  int left = 0;
  const std::string prefix = "vgaflow-" + std::to_string(getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    left += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
  }
  return left;
}

class KittyPictures : public testing::TestWithParam<bool> {};

// Whatever changes, the terminal's image ends up as the frame enlarged, and
// after the first frame only the rectangle that changed is sent: a block of
// pixels, one colour that all pixels of an index show; a new text area
// shows the whole picture at its scale anew.
TEST_P(KittyPictures, EditsTheShownImageIntoEachFrame) {
  const bool shared = GetParam();
  KittyScreen screen;
  {
    KittyRenderer renderer(PictureShape{}, shared);
    renderer.Fit(Area800x600);
    TestFrame frame;
    const auto show = [&](int64_t tick) {
      std::string out;
      renderer.Render(frame.View(tick), out);
      EXPECT_EQ(out.find(",t=s") != std::string::npos, shared);
      screen.Take(out);
      EXPECT_EQ(screen.rgb, PictureRgb(frame, 2)) << "tick " << tick;
    };
    show(1);
    EXPECT_EQ(screen.shows, 1);

    for (size_t y = 100; y < 104; ++y) {
      for (size_t x = 30; x < 37; ++x) {
        frame.pixels[y * FrameWidth + x] ^= 0x55;
      }
    }
    show(2);
    EXPECT_EQ(screen.edits, 1);
    // Frame rows 100 to 103 are picture rows 240 to 247 (row 104's repeat
    // is not among them), columns 30 to 36 are 60 to 73.
    EXPECT_EQ(screen.last_edit.left, 60);
    EXPECT_EQ(screen.last_edit.top, 240);
    EXPECT_EQ(screen.last_edit.width, 14);
    EXPECT_EQ(screen.last_edit.height, 8);

    frame.colours[frame.pixels[5 * FrameWidth + 9] * 3] ^= 0x3F;
    show(3);
    EXPECT_EQ(screen.edits, 2);

    std::string same;
    renderer.Render(frame.View(4), same);
    EXPECT_EQ(same, "");

    renderer.Fit({120, 40, 1200, 800});
    std::string resized;
    renderer.Render(frame.View(5), resized);
    screen.Take(resized);
    EXPECT_EQ(screen.shows, 2);
    EXPECT_EQ(screen.rgb, PictureRgb(frame, 3));
    EXPECT_EQ(SharedObjectsLeft(), 0) << "the terminal read them all";
  }
  EXPECT_EQ(SharedObjectsLeft(), 0);
}

// A terminal that stops reading leaves at most a few objects, and the frame
// whose object was removed unread is drawn anew rather than lost.
TEST(KittyPictures, KeepsAFewUnreadObjectsAndDrawsAnewAfterLosingOne) {
  KittyScreen screen;
  {
    KittyRenderer renderer(PictureShape{}, true);
    renderer.Fit(Area800x600);
    TestFrame frame;
    std::string out;
    for (int64_t tick = 1; tick <= static_cast<int64_t>(KeptSharedPictures) + 1; ++tick) {
      frame.pixels[static_cast<size_t>(tick) * 700] ^= 1;
      out.clear();
      renderer.Render(frame.View(tick), out);
      EXPECT_LE(SharedObjectsLeft(), static_cast<int>(KeptSharedPictures));
    }
    frame.pixels[0] ^= 1;
    out.clear();
    renderer.Render(frame.View(100), out);
    screen.Take(out);
    EXPECT_EQ(screen.shows, 1) << "drawn anew";
    EXPECT_EQ(screen.rgb, PictureRgb(frame, 2));
  }
  EXPECT_EQ(SharedObjectsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transmissions, KittyPictures, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedMemory" : "InTheCommands";
                         });

}  // namespace
}  // namespace platform
