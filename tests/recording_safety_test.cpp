// SPDX-License-Identifier: MIT
// What a run never does to what the user has: follow a link planted beside a
// recording's name, take the name for one of ffmpeg's protocols or options,
// write into a standard descriptor that was closed, wait on a FIFO, leave a
// staged file behind, or take a failed write to standard output for success.
// Every run goes through the real binary, and what it records is compared with
// the same run recorded in a folder of its own, read back by a decoder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_user.h"
#include "support/gif_reader.h"
#include "support/png_decode.h"
#include "support/recording_support.h"
#include "support/webp_reader.h"

namespace {

namespace fs = std::filesystem;

using recording_test::OnPath;
using recording_test::RunHeadless;

constexpr int RunError = 1;
constexpr const char* Precious = "PRECIOUS\n";
const std::vector<std::string> ShortRun = {"--frames=30"};

struct Format {
  std::string name;
  std::string record;  // the --record name
  std::string first;   // the file it makes, or for numbered frames the first of them
  bool ffmpeg = false;
};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"Png", "out.png", "out.png"},       {"NumberedPng", "out%05d.png", "out00001.png"},
      {"Gif", "out.gif", "out.gif"},       {"Webp", "out.webp", "out.webp"},
      {"Y4m", "out.y4m", "out.y4m"},       {"Mkv", "out.mkv", "out.mkv", true},
      {"Mp4", "out.mp4", "out.mp4", true}, {"Webm", "out.webm", "out.webm", true},
  };
  return formats;
}

// How many frames a decoder reads from a whole file; -1 when it fails.
int64_t DecodedFrames(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".png") {
    return DecodeIndexedPng(path.string()) ? 1 : -1;
  }
  try {
    if (extension == ".gif") {
      return static_cast<int64_t>(recording_test::ReadGif(path.string()).frames.size());
    }
    if (extension == ".webp") {
      return static_cast<int64_t>(recording_test::ReadWebp(path.string()).frames.size());
    }
  } catch (const std::exception&) {
    return -1;
  }
  if (extension == ".y4m") {
    const std::string bytes = ReadFile(path);
    int width = 0;
    int height = 0;
    if (std::sscanf(bytes.c_str(), "YUV4MPEG2 W%d H%d", &width, &height) != 2) {
      return -1;
    }
    const std::string frame_tag = "FRAME\n";
    const size_t frame_bytes = frame_tag.size() + static_cast<size_t>(width * height * 3);
    const size_t body = bytes.find('\n') + 1;
    int64_t frames = 0;
    for (size_t at = body; at < bytes.size(); at += frame_bytes, ++frames) {
      if (bytes.compare(at, frame_tag.size(), frame_tag) != 0) {
        return -1;
      }
    }
    return (bytes.size() - body) % frame_bytes == 0 ? frames : -1;
  }
  const ProgramResult probe = RunProgram(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=nb_read_frames", "-of", "csv=p=0", "file:" + path.string()});
  if (probe.exit_code != 0 || !probe.err.empty()) {
    return -1;
  }
  return std::atoll(probe.out.c_str());
}

// The files a run made in dir, by name: the one file, or the numbered frames.
std::vector<std::string> Made(const fs::path& dir, const Format& format) {
  std::vector<std::string> names;
  const std::string numbered_prefix = format.record.substr(0, format.record.find('%'));
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == format.first || (format.record.find('%') != std::string::npos &&
                                 name.starts_with(numbered_prefix) && name.ends_with(".png"))) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The same run recorded in a clean folder of its own, once per format.
const fs::path& Reference(const Format& format) {
  static ScratchDirectory references;
  static std::map<std::string, fs::path> made;
  if (!made.contains(format.name)) {
    const fs::path dir = references.Path() / format.name;
    fs::create_directory(dir);
    std::vector<std::string> arguments = ShortRun;
    arguments.push_back("--record=" + (dir / format.record).string());
    const ProgramResult run = RunHeadless(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    made[format.name] = dir;
  }
  return made[format.name];
}

// The file at path is whole: one we write ourselves holds the same bytes as
// the reference's, and one of ffmpeg's decodes to as many frames.
void ExpectSameAs(const fs::path& path, const fs::path& reference, const Format& format) {
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path << " is not a plain file";
  const mode_t mask = umask(0);
  umask(mask);
  struct stat status {};
  stat(path.c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << path << " has not a new file's permissions";
  const int64_t frames = DecodedFrames(reference);
  EXPECT_GT(frames, 0) << "the reference run recorded nothing";
  if (format.ffmpeg) {
    EXPECT_EQ(DecodedFrames(path), frames) << path << " does not decode whole";
  } else {
    EXPECT_TRUE(ReadFile(path) == ReadFile(reference)) << path << " differs";
  }
}

// The recording in dir is the same as the reference's, file for file.
void ExpectWholeRecording(const fs::path& dir, const Format& format) {
  const fs::path& reference = Reference(format);
  const std::vector<std::string> names = Made(reference, format);
  ASSERT_FALSE(names.empty()) << "the reference run recorded nothing";
  EXPECT_EQ(Made(dir, format), names);
  for (const std::string& name : names) {
    ExpectSameAs(dir / name, reference / name, format);
  }
}

// No staged file, hidden beside the name, is left in dir.
void ExpectNothingStaged(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
  }
}

bool SkipWithoutFfmpeg(const Format& format) {
  return format.ffmpeg && (!OnPath("ffmpeg") || !OnPath("ffprobe"));
}

enum class Outcome { Recorded, Refused, Failed };

// What a hostile neighbour, or an accident, leaves beside the name.
struct Planted {
  std::string name;
  // Sets it up in dir for a recording whose first file is first.
  void (*plant)(const fs::path& dir, const std::string& first);
  Outcome outcome;
};

void PrintTo(const Planted& planted, std::ostream* out) {
  *out << planted.name;
}

const std::vector<Planted>& Plants() {
  static const std::vector<Planted> plants = {
      // The name the staged file once had, a link to someone's file.
      {"LinkAtStagedName",
       [](const fs::path& dir, const std::string& first) {
         fs::create_symlink(dir / "victim", dir / (first + ".part"));
       },
       Outcome::Recorded},
      {"DanglingLinkAtStagedName",
       [](const fs::path& dir, const std::string& first) {
         fs::create_symlink(dir / "made-through-link", dir / (first + ".part"));
       },
       Outcome::Recorded},
      {"FifoAtStagedName",
       [](const fs::path& dir, const std::string& first) {
         mkfifo((dir / (first + ".part")).c_str(), 0644);
       },
       Outcome::Recorded},
      // The name itself a link: refused, and neither it nor its target is touched.
      {"LinkAtName",
       [](const fs::path& dir, const std::string& first) {
         fs::create_symlink(dir / "victim", dir / first);
       },
       Outcome::Refused},
      // A run that fails on a full disk still never writes through the link.
      {"LinkAtStagedNameOnFullDisk",
       [](const fs::path& dir, const std::string& first) {
         fs::create_symlink(dir / "victim", dir / (first + ".part"));
       },
       Outcome::Failed},
  };
  return plants;
}

class PlantedNameTest : public testing::TestWithParam<std::tuple<Format, Planted>> {};

// Whatever was planted, the file behind a link keeps its bytes, nothing is
// made through a dangling one, and the run records whole, refuses in one line
// before the display starts, or fails in one line, leaving the folder as it was.
TEST_P(PlantedNameTest, LeavesWhatIsThereAsItWas) {
  const auto& [format, planted] = GetParam();
  if (SkipWithoutFfmpeg(format)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  std::ofstream(dir / "victim") << Precious;
  planted.plant(dir, format.first);
  const auto before = directory.Files();
  ProgramOptions options;
  options.timeout_s = 30;
  if (planted.outcome == Outcome::Failed) {
    options.file_size_limit_bytes = 1'000;
  }
  std::vector<std::string> arguments = ShortRun;
  arguments.push_back("--record=" + (dir / format.record).string());
  const ProgramResult run = RunHeadless(arguments, options);

  EXPECT_EQ(ReadFile(dir / "victim"), Precious) << "the file behind the link was written";
  EXPECT_FALSE(fs::exists(dir / "made-through-link")) << "a file was made through the link";
  ExpectNothingStaged(dir);
  if (planted.outcome == Outcome::Recorded) {
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ExpectWholeRecording(dir, format);
    return;
  }
  EXPECT_EQ(run.exit_code, RunError);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(directory.Files(), before) << "a file was made or removed";
  if (planted.outcome == Outcome::Refused) {
    EXPECT_EQ(run.out, "") << "the display ran";
    EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / format.first)) << "the link at the name was replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlantedNameTest,
                         testing::Combine(testing::ValuesIn(Formats()),
                                          testing::ValuesIn(Plants())),
                         [](const testing::TestParamInfo<PlantedNameTest::ParamType>& info) {
                           return std::get<0>(info.param).name + std::get<1>(info.param).name;
                         });

class LongNameTest : public testing::TestWithParam<Format> {};

// A name as long as a file name can be is written whole, with nothing left
// beside it.
TEST_P(LongNameTest, IsWrittenWhole) {
  constexpr size_t LongestName = 255;
  const Format& format = GetParam();
  if (SkipWithoutFfmpeg(format)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const std::string padding(LongestName - format.first.size(), 'x');
  const ScratchDirectory directory;
  std::vector<std::string> arguments = ShortRun;
  arguments.push_back("--record=" + (directory / (padding + format.record)));
  const ProgramResult run = RunHeadless(arguments);

  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectNothingStaged(directory.Path());
  const std::vector<std::string> files = directory.Files();
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), padding + format.first);
  EXPECT_EQ(files.size(), Made(Reference(format), format).size());
  ExpectSameAs(directory.Path() / files.front(), Reference(format) / format.first, format);
}

INSTANTIATE_TEST_SUITE_P(Formats, LongNameTest, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<Format>& info) {
                           return info.param.name;
                         });

std::string StandardName(int fd) {
  constexpr std::array<const char*, 3> Names = {"Input", "Output", "Error"};
  return Names.at(static_cast<size_t>(fd));
}

class ClosedDescriptorTest : public testing::TestWithParam<std::tuple<Format, int>> {};

// A standard descriptor closed at start never becomes the recording's file
// (or ffmpeg's input): the log written to it goes nowhere, and the recording
// is the same as one made with all three open.
TEST_P(ClosedDescriptorTest, NeverTakesTheRecording) {
  const auto& [format, closed] = GetParam();
  if (SkipWithoutFfmpeg(format)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const ScratchDirectory directory;
  ProgramOptions options;
  options.closed = {closed};
  std::vector<std::string> arguments = ShortRun;
  arguments.push_back("--verbose");
  arguments.push_back("--record=" + (directory / format.record));
  const ProgramResult run = RunHeadless(arguments, options);

  ASSERT_EQ(run.exit_code, 0) << run.err;
  ExpectNothingStaged(directory.Path());
  ExpectWholeRecording(directory.Path(), format);
}

INSTANTIATE_TEST_SUITE_P(Formats, ClosedDescriptorTest,
                         testing::Combine(testing::ValuesIn(Formats()), testing::Values(0, 1, 2)),
                         [](const testing::TestParamInfo<ClosedDescriptorTest::ParamType>& info) {
                           return std::get<0>(info.param).name + "Without" +
                                  StandardName(std::get<1>(info.param));
                         });

// A name that ffmpeg would read as a protocol or an option, with PORT for the
// port of a listener the test opens on the loopback.
struct FfmpegName {
  std::string name;
  std::string record;
};

void PrintTo(const FfmpegName& name, std::ostream* out) {
  *out << name.name;
}

// A TCP listener on a free loopback port, to see that nothing connects.
class LoopbackListener {
 public:
  LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { close(fd_); }
  int Port() const { return port_; }
  // Whether anyone has connected (the connection waits to be accepted).
  bool Connected() const {
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
  }

 private:
  const int fd_;
  int port_ = 0;
};

class FfmpegNameTest : public testing::TestWithParam<FfmpegName> {};

// Given as it stands, relative to the folder the program runs in, each name is
// a plain file: nothing goes to standard output or to the listener, and a
// whole video is found under the very name.
TEST_P(FfmpegNameTest, IsAPlainFileName) {
  if (!OnPath("ffmpeg") || !OnPath("ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const LoopbackListener listener;
  ASSERT_NE(listener.Port(), 0);
  std::string record = GetParam().record;
  if (const size_t port = record.find("PORT"); port != std::string::npos) {
    record.replace(port, 4, std::to_string(listener.Port()));
  }
  const ScratchDirectory directory;
  const fs::path made = directory.Path() / record;
  fs::create_directories(made.parent_path());
  ProgramOptions options;
  options.directory = directory.Path().string();
  std::vector<std::string> arguments = ShortRun;
  arguments.push_back("--exit-screen=none");
  arguments.push_back("--record=" + record);
  const ProgramResult run = RunHeadless(arguments, options);

  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "") << "the video went to standard output";
  EXPECT_FALSE(listener.Connected()) << "the video went to the listener";
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory.Path())) {
    if (!entry.is_directory()) {
      files.push_back(fs::relative(entry.path(), directory.Path()).string());
    }
  }
  EXPECT_EQ(files, std::vector<std::string>{made.lexically_relative(directory.Path()).string()});
  const Format& format =
      *std::find_if(Formats().begin(), Formats().end(), [&](const Format& candidate) {
        return candidate.first == "out" + made.extension().string();
      });
  const int64_t frames = DecodedFrames(made);
  EXPECT_GT(frames, 0) << "no video under the name";
  EXPECT_EQ(frames, DecodedFrames(Reference(format) / format.first)) << "not a whole video";
}

INSTANTIATE_TEST_SUITE_P(Names, FfmpegNameTest,
                         testing::Values(FfmpegName{"StandardOutput", "pipe:1.mkv"},
                                         FfmpegName{"StandardOutputMp4", "pipe:1.mp4"},
                                         FfmpegName{"FileProtocol", "file:out.mkv"},
                                         FfmpegName{"HashProtocol", "md5:e.webm"},
                                         FfmpegName{"OverwriteOption", "-y.mkv"},
                                         FfmpegName{"InputOption", "-i.mp4"},
                                         FfmpegName{"Tcp", "tcp://127.0.0.1:PORT/x.mkv"},
                                         FfmpegName{"TcpMp4", "tcp://127.0.0.1:PORT/x.mp4"}),
                         [](const testing::TestParamInfo<FfmpegName>& info) {
                           return info.param.name;
                         });

// Where standard output or the log goes, and what the run must do about it.
struct OutputCase {
  std::string name;
  std::vector<std::string> arguments;  // after the headless run's own; a recording is added
  bool records = false;                // whether the run records, to --record=out.gif
  std::string out_file;                // where standard output goes, if not to the test
  std::vector<int> reader_gone;        // descriptors whose reader stopped reading
  std::string message;                 // the one line expected; empty: none at all
};

void PrintTo(const OutputCase& test, std::ostream* out) {
  *out << test.name;
}

class StandardOutputTest : public testing::TestWithParam<OutputCase> {};

// A write that fails ends the run with one line naming the error and status 1,
// as the standard tools do; a reader that stops reading ends the output, not
// the run; and a recording is made whole either way, with nothing staged left.
TEST_P(StandardOutputTest, IsCheckedAndEndsQuietlyWhenItsReaderGoes) {
  const OutputCase& test = GetParam();
  const ScratchDirectory directory;
  ProgramOptions options;
  if (!test.out_file.empty()) {
    options.out_file = test.out_file;
  }
  options.reader_gone = test.reader_gone;
  std::vector<std::string> command = {VGAFLOW_BINARY};
  command.insert(command.end(), test.arguments.begin(), test.arguments.end());
  if (test.records) {
    command.push_back("--record=" + (directory / "out.gif"));
  }
  const ProgramResult run = RunProgram(command, options);

  if (test.message.empty()) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.exit_code, RunError);
    EXPECT_EQ(run.err, "vgaflow: " + test.message + "\n");
  }
  ExpectNothingStaged(directory.Path());
  if (test.records) {
    EXPECT_GT(DecodedFrames(directory / "out.gif"), 0) << "the recording was not made whole";
  }
}

const std::vector<std::string> Headless = {"--backend=headless", "--start-time=12:00:00.00",
                                           "--frames=300"};
const std::vector<std::string> HeadlessLogged = {"--backend=headless", "--start-time=12:00:00.00",
                                                 "--frames=300", "--verbose"};
constexpr const char* FullDisk = "cannot write to standard output: No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Ends, StandardOutputTest,
    testing::Values(OutputCase{"HelpOnFullDisk", {"--help"}, false, "/dev/full", {}, FullDisk},
                    OutputCase{
                        "VersionOnFullDisk", {"--version"}, false, "/dev/full", {}, FullDisk},
                    OutputCase{"CreditsOnFullDisk", Headless, true, "/dev/full", {}, FullDisk},
                    OutputCase{"HelpReaderGone", {"--help"}, false, "", {STDOUT_FILENO}, ""},
                    OutputCase{"VersionReaderGone", {"--version"}, false, "", {STDOUT_FILENO}, ""},
                    OutputCase{"CreditsReaderGone", Headless, true, "", {STDOUT_FILENO}, ""},
                    OutputCase{"LogReaderGone", HeadlessLogged, true, "", {STDERR_FILENO}, ""}),
    [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

struct SignalCase {
  std::string name;
  int signal_number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) {
  *out << signal.name;
}

class SignalledRecordingTest : public testing::TestWithParam<std::tuple<Format, SignalCase>> {};

// A signal during a recording ends the run through the exit screen (SIGPIPE,
// ignored, lets it run to its end), and either way the recording is made
// whole under its name and no staged file is left.
TEST_P(SignalledRecordingTest, LeavesAWholeFileAndNothingStaged) {
  const auto& [format, signal] = GetParam();
  if (SkipWithoutFfmpeg(format)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const ScratchDirectory directory;
  ChildProcess child({"--backend=headless", "--start-time=12:00:00.00", "--frames=520", "--scale=1",
                      "--verbose", "--record=" + (directory / format.record)});
  ASSERT_TRUE(child.WaitForErr(" figure 2")) << "the run ended before its second figure";
  child.Signal(signal.signal_number);
  const ProgramResult run = child.Finish();

  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const std::string& line : Lines(run.err)) {
    EXPECT_FALSE(line.starts_with("vgaflow:")) << line;
  }
  ExpectNothingStaged(directory.Path());
  const std::vector<std::string> made = Made(directory.Path(), format);
  ASSERT_FALSE(made.empty()) << "nothing was recorded";
  for (const std::string& name : made) {
    EXPECT_GT(DecodedFrames(directory.Path() / name), 0) << name << " does not decode";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SignalledRecordingTest,
    testing::Combine(testing::ValuesIn(Formats()),
                     testing::Values(SignalCase{"Int", SIGINT}, SignalCase{"Term", SIGTERM},
                                     SignalCase{"Hup", SIGHUP}, SignalCase{"Pipe", SIGPIPE})),
    [](const testing::TestParamInfo<SignalledRecordingTest::ParamType>& info) {
      return std::get<0>(info.param).name + std::get<1>(info.param).name;
    });

// What another user leaves at the name in a folder everyone may write to and
// only an entry's owner may replace (1777, as /tmp): before the run, or once
// it records.
struct SharedFolderCase {
  std::string name;
  bool before_the_run;
  bool link;  // a symbolic link to the owner's own file, else a file
  std::string message;
};

void PrintTo(const SharedFolderCase& shared, std::ostream* out) {
  *out << shared.name;
}

class SharedFolderTest : public testing::TestWithParam<SharedFolderCase> {};

// A name the recording could not replace is refused before the display
// starts; one taken over during the run costs nothing recorded: the whole
// recording is kept under the first free name beside it, made by the program
// itself, and the one line says where. The other user's entry stays as it was.
TEST_P(SharedFolderTest, NeverCostsAFinishedRecording) {
  const SharedFolderCase& test = GetParam();
  if (!DesktopUser::Available()) {
    GTEST_SKIP() << "needs root, useradd, userdel and runuser";
  }
  const DesktopUser owner;
  const DesktopUser recorder;
  const passwd* const owner_entry = getpwnam(owner.Name().c_str());
  ASSERT_NE(owner_entry, nullptr);
  const uid_t owner_uid = owner_entry->pw_uid;
  const gid_t owner_gid = owner_entry->pw_gid;
  const passwd* const recorder_entry = getpwnam(recorder.Name().c_str());
  ASSERT_NE(recorder_entry, nullptr);
  const RunAs as{recorder.Binary(), recorder_entry->pw_uid, recorder_entry->pw_gid};
  const ScratchDirectory directory;
  chmod(directory.Path().c_str(), 0755);
  const fs::path shared = directory.Path() / "shared";
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const fs::path name = shared / "out.gif";
  const fs::path owners_file = shared / "owners";
  std::ofstream(owners_file) << Precious;
  ASSERT_EQ(chown(owners_file.c_str(), owner_uid, owner_gid), 0);
  const auto plant = [&] {
    if (test.link) {
      fs::create_symlink(owners_file, name);
    } else {
      std::ofstream(name) << Precious;
    }
    ASSERT_EQ(lchown(name.c_str(), owner_uid, owner_gid), 0);
  };

  if (test.before_the_run) {
    plant();
  }
  ChildProcess child({"--backend=headless", "--start-time=12:00:00.00", "--frames=100000",
                      "--verbose", "--record=" + name.string()},
                     &as);
  if (!test.before_the_run) {
    ASSERT_TRUE(child.WaitForErr(" figure 2")) << "the run ended before its second figure";
    plant();
    child.Signal(SIGTERM);
  }
  const ProgramResult run = child.Finish();

  EXPECT_EQ(run.exit_code, RunError) << run.err;
  std::vector<std::string> told;
  for (const std::string& line : Lines(run.err)) {
    if (line.starts_with("vgaflow:")) {
      told.push_back(line);
    }
  }
  ASSERT_EQ(told.size(), 1U) << run.err;
  EXPECT_NE(told[0].find(test.message), std::string::npos) << told[0];
  EXPECT_EQ(ReadFile(owners_file), Precious);
  if (test.link) {
    ASSERT_TRUE(fs::is_symlink(name)) << "the link at the name was replaced";
    EXPECT_EQ(fs::read_symlink(name), owners_file);
  } else {
    EXPECT_EQ(ReadFile(name), Precious) << "the file at the name was replaced";
  }
  ExpectNothingStaged(shared);
  const fs::path beside = shared / "out-1.gif";
  if (test.before_the_run) {
    EXPECT_EQ(run.out, "") << "the display ran";
    EXPECT_FALSE(fs::exists(beside));
    return;
  }
  EXPECT_NE(told[0].find("the recording is kept as " + beside.string()), std::string::npos)
      << told[0];
  struct stat kept {};
  ASSERT_EQ(lstat(beside.c_str(), &kept), 0) << "nothing was kept beside the name";
  EXPECT_TRUE(S_ISREG(kept.st_mode));
  EXPECT_EQ(kept.st_uid, as.uid);
  EXPECT_GT(DecodedFrames(beside), 0) << "the recording kept does not decode";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SharedFolderTest,
    testing::Values(
        SharedFolderCase{"FileBeforeTheRun", true, false, "another user's file is there"},
        SharedFolderCase{"LinkBeforeTheRun", true, true, "a symbolic link is there"},
        SharedFolderCase{"FileDuringTheRun", false, false, "another user's file is there"},
        SharedFolderCase{"LinkDuringTheRun", false, true, "a symbolic link is there"}),
    [](const testing::TestParamInfo<SharedFolderCase>& info) { return info.param.name; });

class MovedFolderTest : public testing::TestWithParam<Format> {};

// The folder a recording began in is moved during the run, and a link to
// another folder put at its name: the recording is made whole in the moved
// folder, every numbered frame with it, and nothing is made in the other one.
TEST_P(MovedFolderTest, KeepsTheRecordingInTheFolderItBeganIn) {
  const Format& format = GetParam();
  if (SkipWithoutFfmpeg(format)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "victim") << Precious;
  ChildProcess child({"--backend=headless", "--start-time=12:00:00.00", "--frames=100000",
                      "--scale=1", "--verbose",
                      "--record=" + (dir / "out" / format.record).string()});
  ASSERT_TRUE(child.WaitForErr(" figure 2")) << "the run ended before its second figure";
  fs::rename(dir / "out", dir / "moved");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out");
  ASSERT_TRUE(child.WaitForErr(" fade")) << "the run ended before its fade";
  child.Signal(SIGTERM);
  const ProgramResult run = child.Finish();

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "elsewhere" / "victim"), Precious);
  std::vector<std::string> elsewhere;
  for (const auto& entry : fs::directory_iterator(dir / "elsewhere")) {
    elsewhere.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(elsewhere, std::vector<std::string>{"victim"}) << "written through the link";
  ExpectNothingStaged(dir / "moved");
  const std::vector<std::string> made = Made(dir / "moved", format);
  ASSERT_FALSE(made.empty()) << "nothing was recorded in the moved folder";
  for (const std::string& name : made) {
    EXPECT_GT(DecodedFrames(dir / "moved" / name), 0) << name << " does not decode";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MovedFolderTest, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<Format>& info) {
                           return info.param.name;
                         });

}  // namespace
