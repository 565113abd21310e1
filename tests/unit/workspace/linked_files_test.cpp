// Opening, revealing and picking linked files, with argv-echo installed as the
// applications and the build's own process and shell providers.
#include "workspace/linked_files.h"

#include <gtest/gtest.h>

#include <chrono>

#include "../platform/platform_test_support.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "support/fixed_environment.h"
#include "support/hex.h"
#include "support/recorded_lines.h"
#include "support/recording_ports.h"
#include "workspace/drive_root_discovery.h"
#include "workspace/file_system.h"
#include "workspace/registry_files.h"
#include "workspace/task_file_links.h"
#include "workspace_fixture.h"

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace varneo::workspace {
namespace {

using namespace records;
using testing::error_of;
using testing::read_bytes;
namespace fs = std::filesystem;

// The exact user-facing texts the code under test returns; rewording any of them breaks these
// comparisons.
constexpr std::string_view kInvalidId = "Identifiant de Task invalide.";
constexpr std::string_view kNoLink = "Aucun fichier local n'est relié à cette Task.";
constexpr std::string_view kVanished = "Le fichier sélectionné n'existe plus ou n'est pas accessible.";

// Sets a variable in the real process environment, not in FixedEnvironment, so spawned argv-echo
// and the URL opener see it. The value stays in the process after the test.
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// A Project "P-1" with a Drive root, Krita installed as argv-echo under a fake
// Program Files root, Photoshop not installed.
struct Machine : testing::TestApp {
  // Backs the lookups made through ports.env, such as PROGRAMFILES for finding Krita.
  testing::FixedEnvironment env;
  std::unique_ptr<platform::NativePlatform> native = platform::make_native_platform();
  fs::path root = make_dir("Drive/Film");
  // argv-echo writes one line per run here, as read by recorded_lines.
  fs::path log = temp.path() / "argv.log";
  fs::path url_log = temp.path() / "url.log";
  // Wraps the native process port, so argv-echo really runs while started() still records what was
  // launched.
  testing::RecordingProcesses processes{*native->ports().processes};
#ifdef _WIN32
  // Wine's Explorer stays open with the test's output pipe, so ctest would wait
  // for it; the session transcript sees the real Explorer route instead.
  testing::RecordingShell shell;
#else
  // Off Windows, the recording shell is given the native shell so the URL opener really runs.
  testing::RecordingShell shell{native->ports().shell};
#endif

  // The ports are swapped before any call through handle. P-1's Drive root is then saved so links
  // and relative paths can resolve below it.
  Machine() {
    ports.env = &env;
    ports.processes = &processes;
    ports.shell = &shell;
    env.vars["PROGRAMFILES"] = path_to_utf8(temp.path() / "Program Files");
    const fs::path krita = make_file("Program Files/Krita (x64)/bin/krita.exe");
    // Installs argv-echo under Krita's expected path, so opening a Krita file runs argv-echo,
    // which logs its arguments. owner_all makes the copy executable.
    fs::copy_file(testing::build_path(VARNEO_ARGV_ECHO), krita, fs::copy_options::overwrite_existing);
    fs::permissions(krita, fs::perms::owner_all);
    set_env("VARNEO_ARGV_ECHO_LOG", path_to_utf8(log));
    // No file manager on a bus: revealing falls back to the URL opener on the folder.
    set_env("VARNEO_URL_LOG", path_to_utf8(url_log));
    // Points the session bus at a socket path that is never created, so no file manager can be
    // reached.
    set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path_to_utf8(temp.path() / "no-bus"));
    EXPECT_TRUE(save_project_drive_root_registry(handle, {{{"P-1", path_text(root)}}}));
  }
  // Appends a raw record with no Project id or relative path, skipping every pick-time check.
  // Tests can thus set up links the dialog would refuse, such as to a missing file or a
  // 128-character id.
  void link(std::string task, std::string software, std::string name, const fs::path& file) {
    auto registry = load_task_file_registry(handle);
    registry->links.push_back(
        {std::move(task), std::move(software), std::move(name), path_text(file), std::nullopt, std::nullopt});
    ASSERT_TRUE(save_task_file_registry(handle, *registry));
  }
  // Raw bytes of the links file, compared before and after a call to prove nothing was written.
  std::string links_text() const {
    return read_bytes(links_file());
  }
};

// The id " T-1 " is trimmed before lookup. argv-echo logs a single line, "1 " and the hex of the
// whole path, so a path with spaces and accented letters reached Krita unsplit.
TEST(LinkedFiles, OpenTaskFilePassesThePathAsOneArgument) {
  Machine m;
  const fs::path file = m.make_file(u8"Drive/Film/Paint ét\u00e9/a b.kra");
  m.link("T-1", "krita", "Krita", file);
  const auto info = open_task_file(m.handle, " T-1 ", std::string("4.x"));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->task_id, "T-1");
  EXPECT_EQ(info->file_name, "a b.kra");
  EXPECT_TRUE(info->exists);
  EXPECT_EQ(testing::recorded_lines(m.log),
            (std::vector<std::string>{"1 " + testing::to_hex(path_text(file))}));
}

// Blank and 129-character ids are refused. A 128-character id padded with spaces passes after
// trimming and reaches the missing-file check, so the limit is 128 characters after trimming.
TEST(LinkedFiles, OpenAndRevealRefusals) {
  Machine m;
  const fs::path psd = m.make_file("Drive/Film/paint.psd");
  const fs::path gone = m.root / "gone.kra";
  m.link("T-psd", "photoshop", "Photoshop", psd);
  m.link("T-gone", "krita", "Krita", gone);
  const fs::path blend = m.make_file("Drive/Film/shot.blend");
  m.link("T-blend", "blender", "Blender", blend);
  m.link(std::string(128, 'x'), "krita", "Krita", gone);
  struct Case {
    std::string task;
    std::string open_error, reveal_error;  // empty: accepted
  } cases[] = {
      {"   ", std::string(kInvalidId), std::string(kInvalidId)},
      {std::string(129, 'x'), std::string(kInvalidId), std::string(kInvalidId)},
      {" " + std::string(128, 'x') + " ", std::string(kVanished), std::string(kLocalFileGoneText)},
      {"T-none", std::string(kNoLink), std::string(kNoLink)},
      {"T-gone", std::string(kVanished),
       "Le fichier local n'existe plus. Utilise « Change » pour relier la Task à son nouvel emplacement."},
      // Not installed: cannot open, can still be shown.
      {"T-psd", "Photoshop n'est pas détecté sur cette machine.", ""},
      {"T-blend", "Blender n'est pas détecté sur cette machine.", ""},
  };
  // Each id is both opened and revealed. Revealing needs no installed application, so the
  // Photoshop and Blender files are shown while opening them fails.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(open_task_file(m.handle, c.task, std::nullopt)), c.open_error) << c.task;
    EXPECT_EQ(error_of(show_task_file_in_explorer(m.handle, c.task)), c.reveal_error) << c.task;
  }
  // A required Blender version gives its own refusal instead of the plain not-detected one.
  EXPECT_EQ(error_of(open_task_file(m.handle, "T-blend", std::string("4.2"))),
            "Blender 4.2 est obligatoire pour ce projet mais aucune installation Blender compatible n'est "
            "détectée.");
  // No case started a process. Only the two existing files that no earlier check refused reached
  // the shell, each as a "/select," argument.
  EXPECT_TRUE(m.processes.started().empty()) << "nothing is started";
  EXPECT_EQ(m.shell.calls(),
            (std::vector<std::string>{"/select," + path_to_utf8(psd), "/select," + path_to_utf8(blend)}))
      << "only the files that may be shown";
}

#ifndef _WIN32
// With no bus, the reveal falls back to the URL opener on the parent folder, logged as "1:" and
// the folder path.
TEST(LinkedFiles, RevealWithoutAFileManagerOpensTheFolder) {
  Machine m;
  const fs::path file = m.make_file("Drive/Film/a b/c.psd");
  m.link("T-1", "photoshop", "Photoshop", file);
  const auto info = show_task_file_in_explorer(m.handle, "T-1");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->file_name, "c.psd");
  EXPECT_EQ(testing::recorded_lines(m.url_log),
            (std::vector<std::string>{"1:" + path_text(file.parent_path())}));
}
#endif

// The software id is case-sensitive ("Photoshop" is unsupported), and it is checked with the
// required version before any dialog (0 shown). The Project id, file type and file existence are
// checked only after the pick (1 shown). A cancel succeeds with no link, and the registry bytes
// never change.
TEST(LinkedFiles, PickAndLinkOrderOfChecksAndWhatIsWritten) {
  Machine m;
  const fs::path inside = m.make_file("Drive/Film/02_PRODUCTION/paint.psd");
  const fs::path outside = m.make_file("Elsewhere/other.psd");
  const fs::path wrong_type = m.make_file("Drive/Film/notes.txt");
  m.link("T-1", "krita", "Krita", inside);
  const std::string before = m.links_text();
  struct Case {
    std::string software;
    std::optional<std::string> required, project;
    std::optional<fs::path> chosen;
    std::string error;
    std::size_t dialogs;  // shown
  } cases[] = {
      {"blender", std::string("4.2"), std::nullopt, inside,
       "Blender 4.2 est obligatoire pour ce projet mais aucune installation Blender compatible n'est "
       "détectée.",
       0},
      {"Photoshop", std::nullopt, std::nullopt, inside, "Application non supportée par Varneo Desktop.", 0},
      {"photoshop", std::nullopt, std::string("P-1"), std::nullopt, "", 1},  // cancelled
      {"photoshop", std::nullopt, std::string("  "), inside, std::string(kInvalidId), 1},
      {"photoshop", std::nullopt, std::string("P-1"), wrong_type,
       "Ce type de fichier n'est pas autorisé pour photoshop.", 1},
      {"photoshop", std::nullopt, std::string("P-1"), m.root / "gone.psd", std::string(kVanished), 1},
  };
  for (const auto& c : cases) {
    // Titles and answers are reset so the dialog count belongs to this case alone.
    m.dialogs.titles.clear();
    m.dialogs.answers = {c.chosen};
    const auto linked = pick_and_link_task_file(m.handle, "T-1", c.software, c.required, c.project);
    if (c.error.empty()) {
      ASSERT_TRUE(linked) << linked.error();
      EXPECT_FALSE(*linked);
    } else {
      EXPECT_EQ(error_of(linked), c.error) << c.software;
    }
    EXPECT_EQ(m.dialogs.titles.size(), c.dialogs) << c.software;
    EXPECT_EQ(m.links_text(), before) << "nothing is written: " << c.error;
  }

  // Photoshop is not installed and still links; the Task's Krita link goes.
  m.dialogs.titles.clear();
  // Ids are trimmed, and a required version does not block Photoshop. The new link replaces the
  // Task's Krita link, leaving one record whose relative path is taken below P-1's root.
  m.dialogs.answers = {inside};
  auto linked =
      pick_and_link_task_file(m.handle, " T-1 ", "photoshop", std::string("4.x"), std::string(" P-1 "));
  ASSERT_TRUE(linked) << linked.error();
  ASSERT_TRUE(*linked);
  EXPECT_EQ(m.dialogs.titles, (std::vector<std::string>{"Varneo · Relier la Task à Photoshop"}));
  EXPECT_EQ((*linked)->software_name, "Photoshop");
  EXPECT_EQ((*linked)->project_relative_path, "02_PRODUCTION/paint.psd");
  EXPECT_TRUE((*linked)->inside_project_drive);
  auto stored = load_task_file_registry(m.handle)->links;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (TaskFileLinkRecord{"T-1", "photoshop", "Photoshop", path_text(inside), "P-1",
                                           "02_PRODUCTION/paint.psd"}));

  // Outside the Drive folder, and a Project without a saved folder: the
  // Project id is kept, the relative path is null. Without a Project id both
  // are null. Links stay sorted by Task id.
  const std::pair<std::string, std::optional<std::string>> picks[] = {
      {"T-3", std::string("P-1")}, {"T-0", std::string("P-none")}, {"T-2", std::nullopt}};
  for (const auto& [task, project] : picks) {
    // P-none has no saved root, so even the file inside P-1's folder is not inside a project
    // drive; the other picks use the file outside the root.
    m.dialogs.answers = {project && *project == "P-none" ? inside : outside};
    linked = pick_and_link_task_file(m.handle, task, "photoshop", std::nullopt, project);
    ASSERT_TRUE(linked && *linked) << task;
    EXPECT_FALSE((*linked)->inside_project_drive) << task;
  }
  // Four records sorted by Task id: T-0 comes first though it was added after T-3.
  stored = load_task_file_registry(m.handle)->links;
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0],
            (TaskFileLinkRecord{"T-0", "photoshop", "Photoshop", path_text(inside), "P-none", std::nullopt}));
  EXPECT_EQ(stored[1].task_id, "T-1");
  EXPECT_EQ(stored[2], (TaskFileLinkRecord{"T-2", "photoshop", "Photoshop", path_text(outside), std::nullopt,
                                           std::nullopt}));
  EXPECT_EQ(stored[3],
            (TaskFileLinkRecord{"T-3", "photoshop", "Photoshop", path_text(outside), "P-1", std::nullopt}));
}

// Project id and relative path are trimmed, and a backslash is read as a separator and reported
// with "/". Size and modified time are the file's own, and argv-echo gets the path below the root.
TEST(LinkedFiles, OpenProjectVersionFile) {
  Machine m;
  m.make_file("Drive/Film/03_REVIEW/cut v2.kra", "12345");
  const fs::path version = m.root / "03_REVIEW" / "cut v2.kra";  // as resolved below the root
  const auto info =
      open_project_version_file(m.handle, " P-1 ", "krita", " 03_REVIEW\\cut v2.kra ", std::nullopt);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->software_id, "krita");
  EXPECT_EQ(info->software_name, "Krita");
  EXPECT_EQ(info->file_name, "cut v2.kra");
  EXPECT_EQ(info->project_relative_path, "03_REVIEW/cut v2.kra");
  EXPECT_EQ(info->file_size, 5u);
  EXPECT_EQ(info->modified_unix_ms, file_metadata(version)->modified_unix_ms());
  EXPECT_EQ(testing::recorded_lines(m.log),
            (std::vector<std::string>{"1 " + testing::to_hex(path_text(version))}));

  m.make_file("Drive/Film/03_REVIEW/cut.psd");
  const std::string not_synced =
      "Cette version Edit n'est pas encore disponible dans le dossier Drive local de ce projet. Attends la "
      "synchronisation Google Drive puis réessaie.";
  // The Project id is checked first, then whether a file lies at the path (a folder counts as not
  // yet synced), before the software id, file type and installation. A path climbing out with ".."
  // gets its own refusal.
  struct Case {
    std::string project, software, relative, error;
  } cases[] = {
      {" ", "krita", "03_REVIEW/cut v2.kra", std::string(kInvalidId)},
      {"P-1", "maya", "03_REVIEW/missing.ma", not_synced},  // before any software check
      {"P-1", "krita", "03_REVIEW", not_synced},
      {"P-1", "maya", "03_REVIEW/cut v2.kra", "Application non supportée par Varneo Desktop."},
      {"P-1", "zbrush", "03_REVIEW/cut.psd", "Ce type de fichier n'est pas autorisé pour zbrush."},
      {"P-1", "photoshop", "03_REVIEW/cut.psd", "Photoshop n'est pas détecté sur cette machine."},
      {"P-1", "krita", "../cut v2.kra", "Chemin relatif Work File invalide."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(open_project_version_file(m.handle, c.project, c.software, c.relative, std::nullopt)),
              c.error)
        << c.relative;
}

// A modified time 80 years back is reported as 0. Off Windows, a file name that is not valid UTF-8
// is reported as the fixed "Review Version".
TEST(LinkedFiles, VersionFileNameAndTimeFallbacks) {
  Machine m;
  const fs::path old = m.make_file("Drive/Film/old.kra");
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::years(80));
  auto info = open_project_version_file(m.handle, "P-1", "krita", "old.kra", std::nullopt);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->modified_unix_ms, 0u);
#ifndef _WIN32
  m.make_file("Drive/Film/cut\xff.kra");
  info = open_project_version_file(m.handle, "P-1", "krita", "cut\xff.kra", std::nullopt);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->file_name, "Review Version");
#endif
}

// A discovered root is kept in the form the system reports ("\\?\C:\…" on
// Windows); Explorer and the application are given the plain path.
TEST(LinkedFiles, ADiscoveredRootReachesExplorerAndTheApplicationAsAPlainPath) {
  Machine m;
  // USERPROFILE leads discovery to the Google Drive folder made inside the temp dir, where
  // Studio/Proj2 is found as P-2's root.
  m.env.vars["USERPROFILE"] = path_to_utf8(m.temp.path() / "profile");
  m.make_file("profile/Google Drive/Mon Drive/Studio/Proj2/Paint/shot.kra");
  const auto root = locate_project_drive_root(m.handle, "P-2", "Proj2", "Studio");
  ASSERT_TRUE(root && *root) << error_of(root);
  const auto linked =
      link_task_file_from_project_relative_path(m.handle, "P-2", "T-2", "krita", "Paint/shot.kra");
  ASSERT_TRUE(linked) << linked.error();
  auto registry = load_task_file_registry(m.handle);
  ASSERT_TRUE(registry && find_task_file_link(registry->links, "T-2"));
  // Stored in the system's form.
  const std::string canonical = find_task_file_link(registry->links, "T-2")->file_path;
#ifdef _WIN32
  // On Windows the stored root keeps the "\\?\" prefix. Dropping those four characters leaves a
  // drive path such as "C:\…", which is what Explorer and the application must receive.
  ASSERT_TRUE(canonical.starts_with("\\\\?\\")) << canonical;
  const std::string plain = canonical.substr(4);
  ASSERT_EQ(plain.substr(1, 2), ":\\") << canonical;
#else
  const std::string plain = canonical;
#endif
  EXPECT_EQ(error_of(open_task_file(m.handle, "T-2", std::nullopt)), "");
  EXPECT_EQ(error_of(open_project_version_file(m.handle, "P-2", "krita", "Paint/shot.kra", std::nullopt)),
            "");
  EXPECT_EQ(error_of(show_task_file_in_explorer(m.handle, "T-2")), "");
  const std::string argument = "1 " + testing::to_hex(plain);
  // Both opens log the same plain path, and the reveal passes it after "/select,".
  EXPECT_EQ(testing::recorded_lines(m.log, 2), (std::vector<std::string>{argument, argument}));
  EXPECT_EQ(m.shell.calls(), (std::vector<std::string>{"/select," + plain}));
}

}  // namespace
}  // namespace varneo::workspace
