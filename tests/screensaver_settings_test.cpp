// SPDX-License-Identifier: MIT
// xscreensaver's settings dialog on Xvfb, as a user who saved settings for
// vgaflow: the dialog reads data/vgaflow.xml without a complaint, sets its
// controls from the saved command and runs its preview with the command it
// makes from them, which vgaflow reads as the user chose.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_user.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"
#include "support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto PreviewTimeout = seconds(60);
// Where the dialog looks for the descriptions of the hacks, fixed when it was built.
constexpr const char* ConfigFolder = "/usr/share/xscreensaver/config";

struct SavedSetting {
  std::string name;
  std::string saved;                   // the options after --root in ~/.xscreensaver
  std::vector<std::string> preview;    // what the preview's command holds after --root
  std::vector<std::string> log_lines;  // what vgaflow logs at start with those options
  std::string locale = "";             // the dialog's, where not the C locale
};

void PrintTo(const SavedSetting& setting, std::ostream* out) {
  *out << setting.name;
}

struct Process {
  pid_t pid;
  std::vector<std::string> command;
};

// Every process whose program is binary, with its command line.
std::vector<Process> ProcessesOf(const std::string& binary) {
  std::vector<Process> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(file, word, '\0');) {
      words.push_back(word);
    }
    if (!words.empty() && words[0] == binary) {
      found.push_back({static_cast<pid_t>(std::atoi(entry.path().filename().c_str())), words});
    }
  }
  return found;
}

class ScreensaverSettingsTest : public testing::TestWithParam<SavedSetting> {
 protected:
  static constexpr bool AnyUser = true;

  void SetUp() override {
    if (!XvfbServer::Installed() ||
        std::system("command -v xscreensaver-settings unshare >/dev/null") != 0 ||
        !std::filesystem::is_directory(ConfigFolder)) {
      GTEST_SKIP() << "xscreensaver, util-linux or Xvfb is missing (tools/deps.sh installs them)";
    }
    if (!DesktopUser::Available() || std::system("unshare -m true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "the dialog's user and its own view of the config folder need root";
    }
    user_ = std::make_unique<DesktopUser>();
    xvfb_ = std::make_unique<XvfbServer>(24, AnyUser);
  }

  void TearDown() override {
    if (dialog_pid_ > 0) {
      kill(dialog_pid_, SIGTERM);
      waitpid(dialog_pid_, nullptr, 0);
    }
    if (user_) {
      for (const Process& preview : ProcessesOf(user_->Binary())) {
        kill(preview.pid, SIGKILL);
      }
    }
  }

  // The locale made in a folder of the test's own, for the dialog's LOCPATH:
  // the system's locales stay as they are. Its environment entries.
  std::vector<std::string> MakeLocale(const std::string& locale) const {
    const std::filesystem::path folder = user_->Scratch() / "locales";
    std::filesystem::create_directory(folder);
    const size_t dot = locale.find('.');
    const std::string command = "localedef -i " + locale.substr(0, dot) + " -f " +
                                locale.substr(dot + 1) + " " + (folder / locale).string() +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "cannot make the locale " << locale << " (tools/deps.sh installs locales)";
    }
    std::system(("chmod -R a+rX " + folder.string()).c_str());
    return {"LOCPATH=" + folder.string(), "LC_ALL=" + locale};
  }

  // Starts the dialog as the user, seeing the folder of descriptions hold only
  // ours, as the package installs it; the system's folder stays as it is.
  void StartDialog(const std::string& saved, const std::string& locale) {
    const std::filesystem::path config = user_->Scratch() / "config";
    std::filesystem::create_directory(config);
    std::filesystem::copy_file(std::filesystem::path(VGAFLOW_SOURCE_DIR) / "data/vgaflow.xml",
                               config / "vgaflow.xml");
    chmod(config.c_str(), 0755);
    chmod((config / "vgaflow.xml").c_str(), 0644);
    const std::filesystem::path settings = user_->Home() / ".xscreensaver";
    std::ofstream(settings.string())
        << "lock: False\nmode: one\nselected: 0\nprograms: \"vgaflow\" " << user_->Binary()
        << " --root " << saved << " \\n\n";
    chmod(settings.c_str(), 0644);
    log_ = user_->Scratch() / "dialog.log";
    const std::vector<std::string> own_view = {
        "unshare",
        "-m",
        "sh",
        "-c",
        "mount --make-rprivate / && mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
        "sh",
        config.string(),
        ConfigFolder};
    std::vector<std::string> environment = {"DISPLAY=" + xvfb_->Display()};
    if (!locale.empty()) {
      std::vector<std::string> entries = MakeLocale(locale);
      // The locale is in force: a number is written with its decimal comma.
      std::vector<std::string> run_printf = {"env"};
      run_printf.insert(run_printf.end(), entries.begin(), entries.end());
      run_printf.insert(run_printf.end(), {"/usr/bin/printf", "%.1f", "1.5"});
      ASSERT_EQ(RunProgram(run_printf).out, "1,5");
      environment.insert(environment.end(), entries.begin(), entries.end());
    }
    dialog_pid_ = user_->Start(environment, {"xscreensaver-settings"}, log_, own_view);
  }

  // The preview's command after --root, without the window it was given.
  std::optional<std::vector<std::string>> WaitForPreview() const {
    const auto deadline = std::chrono::steady_clock::now() + PreviewTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& [pid, command] : ProcessesOf(user_->Binary())) {
        const auto window = std::find(command.begin(), command.end(), "--window-id");
        if (command.size() > 1 && command[1] == "--root" && window != command.end()) {
          return std::vector<std::string>(command.begin() + 2, window);
        }
      }
      if (waitpid(dialog_pid_, nullptr, WNOHANG) == dialog_pid_) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(milliseconds(100));
    }
    return std::nullopt;
  }

  std::unique_ptr<DesktopUser> user_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::filesystem::path log_;
  pid_t dialog_pid_ = -1;
};

TEST_P(ScreensaverSettingsTest, PreviewRunsWhatTheDialogReadFromTheSavedCommand) {
  const SavedSetting& setting = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartDialog(setting.saved, setting.locale));
  const auto preview = WaitForPreview();
  ASSERT_TRUE(preview.has_value()) << "the dialog started no preview: " << ReadFile(log_);
  EXPECT_EQ(*preview, setting.preview);
  for (const std::string& line : Lines(ReadFile(log_))) {
    EXPECT_EQ(line.find("vgaflow.xml"), std::string::npos) << line;
  }

  // From this start the second cycle draws the scheme that --calm replaces.
  std::vector<std::string> run = {"--backend=headless", "--start-time=12:00:00.00", "--frames=1258",
                                  "--verbose"};
  run.insert(run.end(), preview->begin(), preview->end());
  const ProgramResult result = RunVgaflow(run);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> log = Lines(result.err);
  for (const std::string& line : setting.log_lines) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ScreensaverSettingsTest,
    testing::Values(
        // The slider holds whole numbers: 7.0 is read into it and written back as 7.
        SavedSetting{"Divisor", "--divisor 7.0", {"--divisor", "7"}, {"0 0.000 divisor 7"}},
        SavedSetting{"DivisorAtTheDefault", "--divisor 2", {}, {"0 0.000 divisor 2"}},
        SavedSetting{"Refresh",
                     "--refresh 60 --divisor 256",
                     {"--divisor", "256", "--refresh", "60"},
                     {"0 0.000 divisor 256"}},
        SavedSetting{"Calm",
                     "--calm",
                     {"--calm"},
                     {"0 0.000 divisor 2", "1257 17.935 cycle 2 scheme 1 (calm, instead of 4)"}},
        SavedSetting{"NotCalm", "", {}, {"1257 17.935 cycle 2 scheme 4"}},
        // Where the decimal point is a comma, the rate still opens at its
        // default: ticking Calm adds no other rate.
        SavedSetting{"CalmInACommaLocale",
                     "--calm",
                     {"--calm"},
                     {"0 0.000 divisor 2", "1257 17.935 cycle 2 scheme 1 (calm, instead of 4)"},
                     "de_DE.UTF-8"},
        SavedSetting{"RefreshInACommaLocale",
                     "--refresh 90",
                     {"--refresh", "90"},
                     {"0 0.000 divisor 2"},
                     "de_DE.UTF-8"}),
    [](const testing::TestParamInfo<SavedSetting>& info) { return info.param.name; });

}  // namespace
