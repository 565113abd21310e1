// Starting applications through the build's own process and shell providers:
// an argument-recording program at an install path with blanks, a URL opener
// that records its arguments, and real failures to start.
#include <gtest/gtest.h>

#include <algorithm>

#include "../platform/platform_test_support.h"
#include "platform/platform.h"
#include "software/software_catalog.h"
#include "software/software_launch.h"
#include "software_fixture.h"
#include "support/hex.h"
#include "support/recorded_lines.h"
#include "support/recording_ports.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace varneo::software {
namespace {

using testing::error_of;
using testing::SoftwareMachine;
namespace fs = std::filesystem;

// A dialog that answers once and records how it was shown.
class RecordingDialogs : public platform::Dialogs {
 public:
  std::optional<fs::path> answer;
  std::vector<std::string> shown;
  std::optional<fs::path> pick_folder(std::string_view) override { return std::nullopt; }
  std::optional<fs::path> pick_file(std::string_view title,
                                    const std::vector<platform::FileFilter>& filters) override {
    std::string s(title);
    for (const auto& f : filters) {
      s += " [" + f.name;
      for (const auto& e : f.extensions) s += " " + e;
      s += "]";
    }
    shown.push_back(s);
    return answer;
  }
};

fs::path argv_echo() {
  return testing::build_path(VARNEO_ARGV_ECHO);
}

struct LaunchMachine : SoftwareMachine {
  std::unique_ptr<platform::NativePlatform> native = platform::make_native_platform();
  platform::Platform ports = native->ports();
  testing::RecordingProcesses processes{*ports.processes};
  testing::RecordingShell shell{ports.shell};
  RecordingDialogs dialogs;
  fs::path log = temp.path() / "argv.log";

  LaunchMachine() {
    ports.env = &env;
    ports.dialogs = &dialogs;
    ports.processes = &processes;
    ports.shell = &shell;
#ifdef _WIN32
    SetEnvironmentVariableW(L"VARNEO_ARGV_ECHO_LOG", log.c_str());
#else
    ::setenv("VARNEO_ARGV_ECHO_LOG", log.c_str(), 1);
#endif
  }
  // argv-echo installed as an application's executable.
  fs::path install_echo(const fs::path& root, std::string_view relative) {
    const fs::path exe = file(root, relative);
    fs::copy_file(argv_echo(), exe, fs::copy_options::overwrite_existing);
#ifndef _WIN32
    fs::permissions(exe, fs::perms::owner_all);
#endif
    return exe;
  }
  // The lines argv-echo wrote: the argument count, then each argument in hex.
  std::vector<std::string> recorded(std::size_t wanted = 1) const {
    return testing::recorded_lines(log, wanted);
  }
};

TEST(Launch, StartsTheInstalledApplicationWithoutArguments) {
  LaunchMachine m;
  m.install_echo(m.pf1, "Krita (x64)/bin/krita.exe");
  ASSERT_EQ(error_of(launch_software(m.ports, "krita", std::string("ignored 1.x"))), "");
  // Every call starts a new process.
  ASSERT_TRUE(launch_software(m.ports, "krita", std::nullopt));
  EXPECT_EQ(m.recorded(2), (std::vector<std::string>{"0", "0"}));
}

TEST(Launch, PickedFileWithBlanksReachesTheApplicationAsOneArgument) {
  LaunchMachine m;
  m.install_echo(m.pf2, "Krita (x64)/bin/krita.exe");
  const fs::path picked = m.file(m.temp.path(), "a b/c d.psd");
  m.dialogs.answer = picked;
  const auto opened = pick_and_open_file(m.ports, "krita", std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(*opened);
  EXPECT_EQ((*opened)->software_id, "krita");
  EXPECT_EQ((*opened)->software_name, "Krita");
  EXPECT_EQ((*opened)->file_path, path_to_utf8(picked));
  EXPECT_EQ(m.dialogs.shown,
            (std::vector<std::string>{"Varneo \u00b7 Ouvrir dans Krita [Krita kra ora psd]"}));
  EXPECT_EQ(m.recorded(), (std::vector<std::string>{"1 " + testing::to_hex(path_to_utf8(picked))}));
}

TEST(Launch, NothingStartsOnRefusalCancelOrAVanishedFile) {
  LaunchMachine m;
  m.install_echo(m.pf1, "Blender Foundation/Blender 4.2/blender.exe");
  const fs::path picked = m.file(m.temp.path(), "shot.blend");
  struct Case {
    std::string id;
    std::optional<std::string> required;
    std::optional<fs::path> answer;
    std::string error;  // empty: answers null
    bool dialog_shown;
  } cases[] = {
      {"zbrush", std::nullopt, picked, "ZBrush n'est pas détecté sur cette machine.", false},
      {"blender", std::string("4.3"), picked,
       "Blender 4.3 est obligatoire pour ce projet. Versions détectées sur cette machine : 4.2.", false},
      {"blender", std::string("4.2.1"), picked,
       "La version Blender du projet doit être au format major.minor, par exemple 5.2.", false},
      {" blender", std::nullopt, picked, "Application non supportée par Varneo Desktop.", false},
      {"blender", std::string("4.2"), std::nullopt, "", true},
      {"blender", std::nullopt, m.temp.path() / "deleted.blend",
       "Le fichier sélectionné n'existe plus ou n'est pas accessible.", true},
      {"blender", std::nullopt, m.temp.path(),
       "Le fichier sélectionné n'existe plus ou n'est pas accessible.", true},
  };
  for (const auto& c : cases) {
    m.dialogs.shown.clear();
    m.dialogs.answer = c.answer;
    const auto opened = pick_and_open_file(m.ports, c.id, c.required);
    if (c.error.empty()) {
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_FALSE(*opened);
    } else {
      EXPECT_EQ(error_of(opened), c.error) << c.id;
    }
    EXPECT_EQ(m.dialogs.shown.size(), c.dialog_shown ? 1u : 0u) << c.id;
    if (!c.dialog_shown && !c.error.empty() && c.id != "blender") {
      EXPECT_EQ(error_of(launch_software(m.ports, c.id, c.required)), c.error) << c.id;
    }
  }
  EXPECT_EQ(error_of(launch_software(m.ports, "blender", std::string("4.3"))),
            "Blender 4.3 est obligatoire pour ce projet. Versions détectées sur cette machine : 4.2.");
  EXPECT_TRUE(m.processes.started().empty()) << "something was started";
}

TEST(Launch, AFileThatCannotStartGivesTheSystemsText) {
  LaunchMachine m;
  // An executable name over content no system can start.
  m.file(m.pf1, "Krita/bin/krita.exe");
  const fs::path picked = m.file(m.temp.path(), "x.kra");
  m.dialogs.answer = picked;
  const std::string launched = error_of(launch_software(m.ports, "krita", std::nullopt));
  const std::string opened = error_of(pick_and_open_file(m.ports, "krita", std::nullopt));
  EXPECT_TRUE(launched.starts_with("Impossible de lancer Krita: ")) << launched;
  EXPECT_TRUE(opened.starts_with("Impossible d'ouvrir le fichier dans Krita: ")) << opened;
  for (const auto& text : {launched, opened}) {
    EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(")")) << text;
  }
}

TEST(OfficialDownload, UnknownIdsOpenNothing) {
  LaunchMachine m;
  for (const char* id : {"Blender", " blender", "blender ", "", "maya"})
    EXPECT_EQ(error_of(open_official_software_download(m.ports, id)),
              "Application non supportée par Varneo Desktop.")
        << id;
  EXPECT_TRUE(m.shell.calls().empty());
}

TEST(OfficialDownload, EachIdOpensItsVendorsPageAsTheOneArgument) {
  // The recording opener stands first on PATH (see this folder's CMakeLists).
  LaunchMachine m;
  const fs::path log = testing::build_path(VARNEO_URL_LOG);
  fs::remove(log);
  std::vector<std::string> expected;
  for (const auto& row : software_catalog()) {
    ASSERT_EQ(error_of(open_official_software_download(m.ports, row.id)), "") << row.id;
    expected.push_back("1:" + std::string(row.download_url));
  }
  std::vector<std::string> lines = testing::recorded_lines(log, expected.size());
  // The openers run on their own; their order is not the calls'.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace varneo::software
