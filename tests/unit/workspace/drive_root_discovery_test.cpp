#include "workspace/drive_root_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/paths.h"
#include "common/text.h"
#include "platform/drive_bases.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/path_rules.h"
#include "workspace/project_drive_roots.h"
#include "workspace/registry_files.h"
#include "workspace/task_file_links.h"
#include "workspace_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/known_folders_win32.h"
#else
#include <cstdlib>

#include "platform/linux/known_folders_linux.h"
#endif

namespace varneo::workspace {
namespace {

using namespace records;
using varneo::testing::error_of;
using varneo::testing::read_bytes;
using varneo::testing::TestApp;
using varneo::testing::write_bytes;
namespace fs = std::filesystem;

#ifdef _WIN32
using NativeEnvironment = platform::Win32Environment;
void set_profile(const std::optional<fs::path>& profile) {
  SetEnvironmentVariableW(L"USERPROFILE", profile ? profile->c_str() : nullptr);
}
#else
using NativeEnvironment = platform::LinuxEnvironment;
void set_profile(const std::optional<fs::path>& profile) {
  if (profile)
    setenv("USERPROFILE", profile->c_str(), 1);
  else
    unsetenv("USERPROFILE");
}
#endif

// An application whose USERPROFILE is a folder of the test, reached through
// "..", so that its canonical form differs from the joined text. The Drive
// folders are made under it as the tests need them.
struct Discovery {
  TestApp app;
  NativeEnvironment env;
  fs::path profile;

  Discovery() {
    app.make_dir("profile");
    profile = app.temp.path() / "profile" / ".." / "profile";
    set_profile(profile);
    app.ports.env = &env;
  }
  ~Discovery() { set_profile(std::nullopt); }

  fs::path google_drive() const { return profile / "Google Drive"; }
  // A Project folder: the name and one skeleton folder.
  fs::path make_project(const fs::path& folder) const {
    fs::create_directories(folder / "02_PRODUCTION");
    return folder;
  }
  Result<std::optional<ProjectDriveRootInfo>> locate(std::string_view id = "P-1",
                                                     std::string_view folder = "Proj",
                                                     std::optional<std::string_view> root = std::nullopt) {
    return locate_project_drive_root(app.handle, id, folder, root);
  }
  std::vector<ProjectDriveRootRecord> roots() {
    auto registry = load_project_drive_root_registry(app.handle);
    EXPECT_TRUE(registry) << registry.error();
    return registry ? registry->roots : std::vector<ProjectDriveRootRecord>{};
  }
  std::vector<TaskFileLinkRecord> links() {
    auto registry = load_task_file_registry(app.handle);
    EXPECT_TRUE(registry) << registry.error();
    return registry ? registry->links : std::vector<TaskFileLinkRecord>{};
  }
  void save_roots(std::vector<ProjectDriveRootRecord> roots) {
    ASSERT_TRUE(save_project_drive_root_registry(app.handle, {std::move(roots)}));
  }
  void save_links(std::vector<TaskFileLinkRecord> links) {
    ASSERT_TRUE(save_task_file_registry(app.handle, {std::move(links)}));
  }
};

std::string canonical_text(const fs::path& path) {
  auto canonical = canonical_path(path);
  EXPECT_TRUE(canonical) << canonical.error();
  return canonical ? path_text(*canonical) : std::string();
}

std::string several_text(const std::vector<fs::path>& listed) {
  std::string list;
  for (const auto& p : listed) list += (list.empty() ? "" : "\n- ") + canonical_text(p);
  return text::fill(kSeveralDriveFoldersText, {list});
}

TaskFileLinkRecord link(std::string task_id, const fs::path& file, std::optional<std::string> relative,
                        std::optional<std::string> project = "P-1") {
  return {std::move(task_id), "blender", "Blender", path_text(file), std::move(project), std::move(relative)};
}

TEST(DriveRootDiscovery, ArgumentsAreCheckedInOrderBeforeAnyFileIsRead) {
  Discovery d;
  // An unreadable registry would answer its own text: the checks come first.
  write_bytes(d.app.roots_file(), "{");
  struct Case {
    std::string id, folder;
    std::optional<std::string> root;
    std::string_view text;
  } cases[] = {
      {std::string(129, 'p'), ".", ".", kInvalidTaskIdText},
      {" ", "Proj", std::nullopt, kInvalidTaskIdText},
      {"P-1", ".", "a/b", "Nom du dossier Drive du projet invalide."},
      {"P-1", " \t", std::nullopt, "Nom du dossier Drive du projet invalide."},
      {"P-1", "Proj", ".", "Nom du Projects Root invalide."},
      {"P-1", "Proj", "Films/2024", "Nom du Projects Root invalide."},
  };
  for (const auto& c : cases) {
    const auto answer = d.locate(c.id, c.folder, c.root);
    ASSERT_FALSE(answer) << c.id << " " << c.folder;
    EXPECT_EQ(answer.error(), c.text);
  }
  // Accepted arguments (a 128-byte id, a blank Projects Root) reach the registry.
  const auto accepted = d.locate(" " + std::string(128, 'p') + " ", "Proj", " \xC2\xA0");
  ASSERT_FALSE(accepted);
  EXPECT_TRUE(accepted.error().starts_with("Le registre local")) << accepted.error();
}

TEST(DriveRootDiscovery, OneCandidateIsSavedInCanonicalFormAndABlankProjectsRootIsAbsent) {
  Discovery d;
  const fs::path project = d.make_project(d.google_drive() / "Shared drives" / "Team" / "Proj");
  d.save_roots({{"P-0", "kept"}, {"P-2", "kept too"}});
  const auto info = d.locate(" P-1 ", " Proj ", "   ");
  ASSERT_TRUE(info && *info) << error_of(info);
  EXPECT_EQ((*info)->root_path, canonical_text(project));
  EXPECT_NE((*info)->root_path, path_text(project));  // the joined text held ".."
  EXPECT_EQ((*info)->folder_name, "Proj");
  EXPECT_TRUE((*info)->exists);
  const std::vector<ProjectDriveRootRecord> expected = {
      {"P-0", "kept"}, {"P-1", canonical_text(project)}, {"P-2", "kept too"}};
  EXPECT_EQ(d.roots(), expected);
  // The skeleton is not asked of a candidate: any folder of that name counts.
  Discovery bare;
  fs::create_directories(bare.profile / "My Drive" / "Proj");
  const auto found = bare.locate();
  ASSERT_TRUE(found && *found) << error_of(found);
  EXPECT_EQ((*found)->root_path, canonical_text(bare.profile / "My Drive" / "Proj"));
}

TEST(DriveRootDiscovery, SeveralCandidatesAreListedInSearchOrderAtMostFiveAndNothingIsWritten) {
  Discovery d;
  const fs::path gd = d.google_drive();
  const std::vector<fs::path> seven = {gd / "Proj",
                                       gd / "My Drive" / "Proj",
                                       gd / "Mon Drive" / "Proj",
                                       gd / "Shared drives" / "A" / "Proj",
                                       gd / utf8_to_path("Drive partagés") / "C" / "Proj",
                                       gd / utf8_to_path("Drives partagés") / "D" / "Proj",
                                       d.profile / "My Drive" / "Proj"};
  // Made in reverse, so that creation order is not the answer's order.
  for (auto it = seven.rbegin(); it != seven.rend(); ++it) fs::create_directories(*it);
  const auto answer = d.locate();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), several_text({seven.begin(), seven.begin() + 5}));
  EXPECT_FALSE(fs::exists(d.app.roots_file()));

  // With a Projects Root, the folder inside it comes first at each place.
  Discovery r;
  fs::create_directories(r.google_drive() / "Proj");
  fs::create_directories(r.google_drive() / "Films" / "Proj");
  const auto both = r.locate("P-1", "Proj", "Films");
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), several_text({r.google_drive() / "Films" / "Proj", r.google_drive() / "Proj"}));
}

TEST(DriveRootDiscovery, PathsThatLowerCaseAlikeAreOneCandidateAtTheFirstReach) {
  Discovery d;
  const fs::path project =
      d.make_project(d.google_drive() / "Shared drives" / utf8_to_path("\xC3\x89QUIPE\xCE\xA3") / "Proj");
#ifdef _WIN32
  // "Shared Drives" reaches the same folder on Windows.
  ASSERT_TRUE(
      fs::is_directory(d.google_drive() / "Shared Drives" / utf8_to_path("\xC3\x89QUIPE\xCE\xA3") / "Proj"));
#else
  // Here they are two folders, whose texts differ only by letter case
  // (full Unicode lower-casing: \xC3\x89 and \xC3\xA9, a final sigma).
  d.make_project(d.google_drive() / "Shared Drives" / utf8_to_path("\xC3\xA9quipe\xCF\x82") / "Proj");
#endif
  const auto info = d.locate();
  ASSERT_TRUE(info && *info) << error_of(info);
  EXPECT_EQ((*info)->root_path, canonical_text(project));
}

TEST(DriveRootDiscovery, ASavedProjectFolderIsAnsweredWithoutWritingOrSearching) {
  Discovery d;
  const fs::path saved = d.make_project(d.app.temp.path() / "Elsewhere" / "proj");  // ASCII case ignored
  d.make_project(d.google_drive() / "Proj");
  d.make_project(d.google_drive() / "My Drive" / "Proj");
  d.save_roots({{"P-1", path_text(saved)}, {"P-1", "second"}});
  const std::string before = read_bytes(d.app.roots_file());
  const auto info = d.locate();
  ASSERT_TRUE(info && *info) << error_of(info);
  EXPECT_EQ((*info)->root_path, path_text(saved));
  EXPECT_EQ((*info)->folder_name, "proj");
  EXPECT_EQ(read_bytes(d.app.roots_file()), before);
}

TEST(DriveRootDiscovery, AGoneOrUnenclosedSavedRootIsForgottenBeforeTheSearch) {
  struct Case {
    const char* name;
    bool make_saved;  // an existing folder that no Project folder encloses
    int candidates;
  } cases[] = {{"gone, nothing found", false, 0},
               {"unenclosed, nothing found", true, 0},
               {"gone, several found", false, 2},
               {"gone, one found", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Discovery d;
    const fs::path saved = d.app.temp.path() / "Unmounted" / "Proj";
    if (c.make_saved) fs::create_directories(saved);
    if (c.candidates >= 1) d.make_project(d.google_drive() / "Proj");
    if (c.candidates >= 2) d.make_project(d.google_drive() / "My Drive" / "Proj");
    d.save_roots({{"P-0", "other"}, {"P-1", path_text(saved)}, {"P-1", "again"}});
    const auto answer = d.locate();
    std::vector<ProjectDriveRootRecord> expected = {{"P-0", "other"}};
    if (c.candidates == 0) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, std::nullopt);
    } else if (c.candidates == 2) {
      ASSERT_FALSE(answer);
      EXPECT_TRUE(answer.error().starts_with("Varneo a trouvé plusieurs")) << answer.error();
    } else {
      ASSERT_TRUE(answer && *answer) << error_of(answer);
      expected.push_back({"P-1", canonical_text(d.google_drive() / "Proj")});
    }
    EXPECT_EQ(d.roots(), expected);
  }
}

TEST(DriveRootDiscovery, WithoutAProfileOnlyTheDriveLettersAreSearched) {
  Discovery d;
  d.make_project(d.google_drive() / "Proj");
  set_profile(std::nullopt);
  const auto answer = d.locate();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::nullopt);
}

// A saved root P nested in the Project folder A: the Work Files go back under
// A, their links follow, emptied folders between them and P go, P stays.
TEST(DriveRootDiscovery, ANestedDuplicateIsRepaired) {
  Discovery d;
  const fs::path a = d.make_project(d.google_drive() / "Proj");
  const fs::path p = a / "Proj (1)";
  const fs::path shot = p / "02_PRODUCTION" / "shots" / "s1.blend";
  const fs::path ref = p / "04_RESOURCES" / "ref.png";
  write_bytes(shot, "shot bytes");
  write_bytes(ref, "ref bytes");
  write_bytes(p / "04_RESOURCES" / "notes.txt", "unlinked");
  write_bytes(p / "other.blend", "another project's");
  // Another link of the Project whose file lies under A but not under P.
  const fs::path outside = a / "04_RESOURCES" / "outside.png";
  write_bytes(outside, "outside");
  d.save_links({link("T-5", outside, "outside.png"), link("T-1", shot, "02_PRODUCTION\\shots/s1.blend"),
                link("T-2", p / "other.blend", "other.blend", "P-2"), link("T-3", ref, std::nullopt),
                link("T-4", ref, "/04_RESOURCES/ref.png/")});
  d.save_roots({{"P-1", path_text(p)}});

  const auto info = d.locate();
  ASSERT_TRUE(info && *info) << error_of(info);
  // The saved root is A as derived from P; the links carry the canonical form.
  EXPECT_EQ((*info)->root_path, path_text(p.parent_path()));
  EXPECT_EQ(d.roots(), (std::vector<ProjectDriveRootRecord>{{"P-1", path_text(p.parent_path())}}));
  const std::string a_canonical = canonical_text(a);
  const fs::path new_shot = a / "02_PRODUCTION" / "shots" / "s1.blend";
  const fs::path new_ref = a / "04_RESOURCES" / "ref.png";
  EXPECT_EQ(read_bytes(new_shot), "shot bytes");
  EXPECT_EQ(read_bytes(new_ref), "ref bytes");
  const auto links = d.links();
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0].file_path, path_text(outside));
  EXPECT_EQ(read_bytes(outside), "outside");
  EXPECT_FALSE(fs::exists(a / "outside.png"));
  EXPECT_EQ(links[1].file_path, canonical_text(new_shot));
  EXPECT_TRUE(links[1].file_path.starts_with(a_canonical));
  EXPECT_EQ(links[1].project_relative_path, "02_PRODUCTION\\shots/s1.blend");  // never rewritten
  EXPECT_EQ(links[2].file_path, path_text(p / "other.blend"));
  EXPECT_EQ(links[3].file_path, path_text(ref));  // no relative path: left alone
  EXPECT_EQ(links[4].file_path, canonical_text(new_ref));
  EXPECT_FALSE(fs::exists(p / "02_PRODUCTION"));
  EXPECT_TRUE(fs::exists(p / "04_RESOURCES" / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(p));

  // A second discovery finds the saved root good as it is.
  const std::string links_before = read_bytes(d.app.links_file());
  ASSERT_TRUE(d.locate());
  EXPECT_EQ(read_bytes(d.app.links_file()), links_before);
}

TEST(DriveRootDiscovery, AnExistingTargetIsOnlyPointedTo) {
  Discovery d;
  const fs::path a = d.make_project(d.google_drive() / "Proj");
  const fs::path p = a / "dup";
  write_bytes(p / "02_PRODUCTION" / "s1.blend", "the duplicate's");
  write_bytes(a / "02_PRODUCTION" / "s1.blend", "the real one");
  d.save_links({link("T-1", p / "02_PRODUCTION" / "s1.blend", "02_PRODUCTION/s1.blend")});
  d.save_roots({{"P-1", path_text(p)}});
  ASSERT_TRUE(d.locate());
  EXPECT_EQ(d.links()[0].file_path, canonical_text(a / "02_PRODUCTION" / "s1.blend"));
  EXPECT_EQ(read_bytes(a / "02_PRODUCTION" / "s1.blend"), "the real one");
  EXPECT_EQ(read_bytes(p / "02_PRODUCTION" / "s1.blend"), "the duplicate's");
  EXPECT_EQ(d.roots()[0].root_path, path_text(a));
}

TEST(DriveRootDiscovery, AnInvalidRelativePathStopsTheRepairAfterSavingTheLinksMovedSoFar) {
  Discovery d;
  const fs::path a = d.make_project(d.google_drive() / "Proj");
  const fs::path p = a / "dup";
  write_bytes(p / "a.blend", "a");
  d.save_links({link("T-1", p / "a.blend", "a.blend"),
                link("T-2", d.app.temp.path() / "nowhere.blend", "../nowhere.blend")});
  d.save_roots({{"P-1", path_text(p)}});
  const auto answer = d.locate();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kInvalidRelativePathText);
  EXPECT_EQ(d.links()[0].file_path, canonical_text(a / "a.blend"));
  EXPECT_EQ(d.roots(), (std::vector<ProjectDriveRootRecord>{{"P-1", path_text(p)}}));
}

TEST(DriveRootDiscovery, AFailedMoveKeepsTheRootAndARerunCompletes) {
  Discovery d;
  const fs::path a = d.make_project(d.google_drive() / "Proj");
  const fs::path p = a / "dup";
  for (auto name : {"s1.blend", "s2.blend", "s3.blend"}) write_bytes(p / "02_PRODUCTION" / name, name);
  // A folder where the second file should go: not a file to point to, and
  // never replaced by the move.
  fs::create_directories(a / "02_PRODUCTION" / "s2.blend" / "inside");
  d.save_links({link("T-1", p / "02_PRODUCTION" / "s1.blend", "02_PRODUCTION/s1.blend"),
                link("T-2", p / "02_PRODUCTION" / "s2.blend", "02_PRODUCTION/s2.blend"),
                link("T-3", p / "02_PRODUCTION" / "s3.blend", "02_PRODUCTION/s3.blend")});
  d.save_roots({{"P-1", path_text(p)}});

  const auto failed = d.locate();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with(repair_move_error(""))) << failed.error();
  EXPECT_TRUE(failed.error().ends_with(")")) << failed.error();  // "... (os error N)"
  auto links = d.links();
  EXPECT_EQ(links[0].file_path, canonical_text(a / "02_PRODUCTION" / "s1.blend"));
  EXPECT_EQ(links[1].file_path, path_text(p / "02_PRODUCTION" / "s2.blend"));
  EXPECT_EQ(links[2].file_path, path_text(p / "02_PRODUCTION" / "s3.blend"));
  EXPECT_EQ(read_bytes(p / "02_PRODUCTION" / "s2.blend"), "s2.blend");
  EXPECT_TRUE(fs::is_directory(a / "02_PRODUCTION" / "s2.blend" / "inside"));
  EXPECT_EQ(d.roots(), (std::vector<ProjectDriveRootRecord>{{"P-1", path_text(p)}}));

  fs::remove_all(a / "02_PRODUCTION" / "s2.blend");
  const auto rerun = d.locate();
  ASSERT_TRUE(rerun && *rerun) << error_of(rerun);
  links = d.links();
  for (int i = 0; i < 3; ++i) {
    const std::string name = "s" + std::to_string(i + 1) + ".blend";
    EXPECT_EQ(links[i].file_path, canonical_text(a / "02_PRODUCTION" / name));
    EXPECT_EQ(read_bytes(a / "02_PRODUCTION" / name), name);
  }
  EXPECT_FALSE(fs::exists(p / "02_PRODUCTION"));
  EXPECT_EQ(d.roots(), (std::vector<ProjectDriveRootRecord>{{"P-1", path_text(a)}}));
}

// Each discovery saves its root into the registry as it is at that moment, so
// discoveries running side by side never drop each other's records.
TEST(DriveRootDiscovery, ConcurrentDiscoveriesKeepEveryRoot) {
  Discovery d;
  constexpr int kThreads = 6, kPerThread = 8;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      fs::create_directories(d.google_drive() / ("Proj-" + std::to_string(t) + "-" + std::to_string(i)));
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string n = std::to_string(t) + "-" + std::to_string(i);
        const auto info = d.locate("P-" + n, "Proj-" + n);
        if ((!info || !*info) && errors[t].empty()) errors[t] = info ? "nothing found" : info.error();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  const auto roots = d.roots();
  ASSERT_EQ(roots.size(), std::size_t{kThreads * kPerThread});
  for (const auto& r : roots)
    EXPECT_EQ(r.root_path, canonical_text(d.google_drive() / ("Proj-" + r.project_id.substr(2))));
}

// A drive that answers only once a page command has run beside the search: a
// registry lock held across the search would keep that command waiting.
class DriveAnsweringAfter : public platform::DriveBases {
 public:
  std::function<void()> page_command;
  std::future_status waited = std::future_status::deferred;
  std::future<void> command;  // kept past a time-out, so a held lock fails the test instead of hanging it
  std::vector<fs::path> drive_roots() override {
    command = std::async(std::launch::async, page_command);
    waited = command.wait_for(std::chrono::seconds(20));
    return {};
  }
};

TEST(DriveRootDiscovery, PageCommandsDoNotWaitForTheSearch) {
  Discovery d;
  const fs::path chosen = d.make_project(d.app.temp.path() / "Chosen");
  const fs::path file = d.app.make_file("Chosen/02_PRODUCTION/a.blend");
  // The saved root is gone, so the search runs after the roots were edited.
  d.save_roots({{"P-1", path_text(d.app.temp.path() / "gone")}});
  DriveAnsweringAfter drive;
  std::string page_error;
  drive.page_command = [&] {
    d.app.dialogs.answers.push_back(chosen);
    if (auto picked = pick_project_drive_root(d.app.handle, "P-2"); !picked) page_error = picked.error();
    if (auto linked = upsert_task_file_link(d.app.handle, "T-1", "P-2", "blender", "Blender", file, "x");
        !linked)
      page_error = linked.error();
  };
  d.app.ports.drives = &drive;
  const auto answer = d.locate();
  ASSERT_EQ(drive.waited, std::future_status::ready);
  EXPECT_EQ(page_error, "");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_EQ(d.roots(), (std::vector<ProjectDriveRootRecord>{{"P-2", path_text(chosen)}}));
  EXPECT_EQ(d.links().size(), 1u);
}

TEST(DriveRootDiscovery, PruningStopsAtTheFirstFolderThatIsNotEmptyAndNeverRemovesTheStop) {
  TestApp app;
  const fs::path stop = app.make_dir("stop");
  app.make_dir("stop/a/b/c");
  app.make_file("stop/a/kept.txt");
  prune_emptied_folders(stop / "a" / "b" / "c", stop);
  EXPECT_FALSE(fs::exists(stop / "a" / "b"));
  EXPECT_TRUE(fs::exists(stop / "a" / "kept.txt"));

  app.make_dir("stop/x/y");
  prune_emptied_folders(stop / "x" / "y", stop);
  EXPECT_FALSE(fs::exists(stop / "x"));
  EXPECT_TRUE(fs::is_directory(stop));
}

}  // namespace
}  // namespace varneo::workspace
