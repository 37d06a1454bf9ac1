// SPDX-License-Identifier: MIT
// A staged output on the real file system: a file already at a name it picks
// stays untouched, the folder it started in keeps the staged file, the rename
// and the clean-up even when that folder is moved and a link is put in its
// place, the final permissions come only with success, and a name that can no
// longer be replaced keeps the recording under the first free name beside it.
#include "platform/record/files/staged_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::OutputError;
using platform::StagedPath;

constexpr const char* Theirs = "THEIRS\n";
constexpr const char* Recording = "RECORDING\n";

// Names handed out in turn, the last one again once all were.
StagedPath::NameSource NamesInTurn(std::vector<std::string> names) {
  return [names = std::move(names), next = size_t{0}]() mutable {
    return names[std::min(next++, names.size() - 1)];
  };
}

void WriteRecording(const StagedPath& path) {
  ASSERT_EQ(write(path.Descriptor(), Recording, std::strlen(Recording)),
            static_cast<ssize_t>(std::strlen(Recording)));
}

mode_t Permissions(const fs::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

mode_t NewFilePermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::vector<std::string> HiddenFiles(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) {
      hidden.push_back(entry.path().filename().string());
    }
  }
  return hidden;
}

struct PlantedCase {
  std::string name;
  std::vector<std::string> names;  // what the name source hands out
  bool made;                       // whether a staged file is made at all
  std::string staged;              // the name it is made under
};

void PrintTo(const PlantedCase& planted, std::ostream* out) {
  *out << planted.name;
}

class PlantedAtPickedNameTest : public testing::TestWithParam<PlantedCase> {};

// A file at the very name picked for the staged file is another's: it is
// never opened, truncated or removed, and the next name is tried; when every
// name is taken the output is refused.
TEST_P(PlantedAtPickedNameTest, StaysUntouched) {
  const PlantedCase& planted = GetParam();
  const ScratchDirectory directory;
  const fs::path planted_path = directory.Path() / ".taken.part";
  std::ofstream(planted_path) << Theirs;
  chmod(planted_path.c_str(), 0644);
  const std::string target = directory / "out.gif";
  {
    std::optional<StagedPath> path;
    if (!planted.made) {
      EXPECT_THROW(path.emplace(target, NamesInTurn(planted.names)), OutputError);
    } else {
      path.emplace(target, NamesInTurn(planted.names));
      EXPECT_EQ(path->Temporary(), directory / planted.staged);
      WriteRecording(*path);
    }
    EXPECT_EQ(ReadFile(planted_path), Theirs);
  }
  EXPECT_EQ(ReadFile(planted_path), Theirs) << "the planted file was changed";
  EXPECT_EQ(Permissions(planted_path), 0644U);
  EXPECT_EQ(HiddenFiles(directory.Path()), std::vector<std::string>{".taken.part"});
  EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedAtPickedNameTest,
    testing::Values(
        PlantedCase{"FirstNameTaken", {".taken.part", ".free.part"}, true, ".free.part"},
        PlantedCase{"EveryNameTaken", {".taken.part"}, false, ""}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

// What happens to the target's folder, or at the target, while the output is
// written.
struct MidRunCase {
  std::string name;
  // Given the scratch folder and the output's folder in it.
  void (*change)(const fs::path& scratch, const fs::path& folder);
  bool commit;
  std::string lands_in;  // the folder, under scratch, where the output must be
  std::string lands_as;  // its name there, or nothing when not committed
  std::string kept_as;   // the name beside the target it is kept under, if any
};

void PrintTo(const MidRunCase& mid_run, std::ostream* out) {
  *out << mid_run.name;
}

class MidRunTest : public testing::TestWithParam<MidRunCase> {};

// The staged file, the rename and the clean-up stay in the folder the output
// began in; the file is private until it is complete at its name; and a
// target that can no longer be replaced keeps the recording beside it.
TEST_P(MidRunTest, KeepsTheOutputInItsFolder) {
  const MidRunCase& mid_run = GetParam();
  const ScratchDirectory directory;
  const fs::path& scratch = directory.Path();
  fs::create_directory(scratch / "out");
  fs::create_directory(scratch / "elsewhere");
  std::ofstream(scratch / "elsewhere" / "victim") << Theirs;
  std::optional<std::string> error;
  {
    StagedPath path(directory / "out/rec.gif");
    WriteRecording(path);
    struct stat staged {};
    ASSERT_EQ(fstat(path.Descriptor(), &staged), 0);
    EXPECT_EQ(staged.st_mode & 07777, 0600U) << "the staged file is not private";
    mid_run.change(scratch, scratch / "out");
    if (mid_run.commit) {
      try {
        path.Commit();
      } catch (const OutputError& failure) {
        error = failure.what();
      }
    }
  }
  const fs::path lands_in = scratch / mid_run.lands_in;
  EXPECT_TRUE(HiddenFiles(lands_in).empty()) << "a staged file was left in " << lands_in;
  EXPECT_EQ(ReadFile(scratch / "elsewhere" / "victim"), Theirs);
  std::vector<std::string> elsewhere;
  for (const auto& entry : fs::directory_iterator(scratch / "elsewhere")) {
    elsewhere.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(elsewhere, std::vector<std::string>{"victim"}) << "written through the link";
  const std::string output = mid_run.kept_as.empty() ? mid_run.lands_as : mid_run.kept_as;
  if (output.empty()) {
    EXPECT_FALSE(error) << *error;
    EXPECT_FALSE(fs::exists(lands_in / "rec.gif"));
    return;
  }
  EXPECT_EQ(ReadFile(lands_in / output), Recording);
  EXPECT_EQ(Permissions(lands_in / output), NewFilePermissions());
  if (mid_run.kept_as.empty()) {
    EXPECT_FALSE(error) << *error;
    return;
  }
  ASSERT_TRUE(error) << "a recording kept beside its name must say so";
  EXPECT_NE(error->find("kept as " + (lands_in / mid_run.kept_as).string()), std::string::npos)
      << *error;
}

void FolderMovedAndLinked(const fs::path& scratch, const fs::path& folder) {
  fs::rename(folder, scratch / "moved");
  fs::create_directory_symlink(scratch / "elsewhere", folder);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MidRunTest,
    testing::Values(
        MidRunCase{"Nothing", [](const fs::path&, const fs::path&) {}, true, "out", "rec.gif", ""},
        MidRunCase{"NothingAndNoCommit", [](const fs::path&, const fs::path&) {}, false, "out", "",
                   ""},
        MidRunCase{"FolderMovedAndLinked", FolderMovedAndLinked, true, "moved", "rec.gif", ""},
        MidRunCase{"FolderMovedAndLinkedAndNoCommit", FolderMovedAndLinked, false, "moved", "", ""},
        MidRunCase{"LinkAtTheName",
                   [](const fs::path& scratch, const fs::path& folder) {
                     fs::create_symlink(scratch / "elsewhere" / "victim", folder / "rec.gif");
                   },
                   true, "out", "", "rec-1.gif"},
        MidRunCase{"LinkAtTheNameAndTheFirstBeside",
                   [](const fs::path& scratch, const fs::path& folder) {
                     fs::create_symlink(scratch / "elsewhere" / "victim", folder / "rec.gif");
                     fs::create_symlink(scratch / "elsewhere" / "new", folder / "rec-1.gif");
                   },
                   true, "out", "", "rec-2.gif"},
        MidRunCase{"FolderAtTheName",
                   [](const fs::path&, const fs::path& folder) {
                     fs::create_directory(folder / "rec.gif");
                     std::ofstream(folder / "rec.gif" / "inside") << Theirs;
                   },
                   true, "out", "", "rec-1.gif"}),
    [](const testing::TestParamInfo<MidRunCase>& info) { return info.param.name; });

// A fatal exit removes every staged file listed, and none that was committed.
TEST(AbandonStagedOutputs, RemovesWhatIsUnderWayOnly) {
  const ScratchDirectory directory;
  StagedPath committed(directory / "done.gif");
  committed.Commit();
  StagedPath first(directory / "first.gif");
  StagedPath second(directory / "sub-less.gif");
  EXPECT_EQ(HiddenFiles(directory.Path()).size(), 2U);
  platform::AbandonStagedOutputs();
  EXPECT_TRUE(HiddenFiles(directory.Path()).empty());
  EXPECT_TRUE(fs::exists(directory.Path() / "done.gif"));
}

}  // namespace
