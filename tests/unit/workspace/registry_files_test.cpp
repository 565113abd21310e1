#include "workspace/registry_files.h"

#include <gtest/gtest.h>

#include "workspace_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace varneo::workspace {
namespace {

using namespace records;
using varneo::testing::error_of;
using varneo::testing::read_bytes;
using varneo::testing::TestApp;
using varneo::testing::write_bytes;
namespace fs = std::filesystem;

TaskFileLinkRecord link(std::string task_id) {
  return {std::move(task_id), "blender", "Blender", "C:\\Drive\\shot.blend", std::nullopt, std::nullopt};
}

TEST(RegistryFiles, MissingFileIsEmptyAndCreatesTheDataFolder) {
  TestApp app;
  const auto links = load_task_file_registry(app.handle);
  ASSERT_TRUE(links) << links.error();
  EXPECT_TRUE(links->links.empty());
  EXPECT_TRUE(fs::is_directory(app.data_folder()));
  EXPECT_FALSE(fs::exists(app.links_file()));
  EXPECT_EQ(*task_file_registry_path(app.handle), app.links_file());
}

TEST(RegistryFiles, BlankContentOrAFolderIsAnEmptyRegistry) {
  for (std::string blank : {"", "  \t\r\n", "\xC2\xA0\xE3\x80\x80\n"}) {
    TestApp app;
    write_bytes(app.roots_file(), blank);
    const auto roots = load_project_drive_root_registry(app.handle);
    ASSERT_TRUE(roots) << roots.error();
    EXPECT_TRUE(roots->roots.empty());
  }
  TestApp app;
  fs::create_directories(app.accounts_file());
  const auto accounts = load_desktop_account_registry(app.handle);
  ASSERT_TRUE(accounts) << accounts.error();
  EXPECT_TRUE(accounts->accounts.empty());
  // ... and a save over that folder fails with the save text.
  const auto saved = save_desktop_account_registry(app.handle, {});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Impossible d'enregistrer les comptes Varneo Desktop: "))
      << saved.error();
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
}

TEST(RegistryFiles, ReadAndParseFailuresAreWrapped) {
  struct Case {
    std::string content;
    std::string prefix;
  } cases[] = {
      {"\xEF\xBB\xBF{\"links\": []}",
       "Le registre local des ponts Varneo est invalide: expected value at line 1 column 1"},
      {"{}", "Le registre local des ponts Varneo est invalide: missing field `links`"},
      {"{\"links\": [\xFF]}",
       "Impossible de lire les ponts locaux Varneo: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    TestApp app;
    write_bytes(app.links_file(), c.content);
    const auto links = load_task_file_registry(app.handle);
    ASSERT_FALSE(links);
    EXPECT_TRUE(links.error().starts_with(c.prefix)) << links.error();
  }
}

#ifndef _WIN32
// Something at the path that cannot be examined (here a link to itself) is not
// "no file": an empty registry would be saved over it.
TEST(RegistryFiles, AnEntryThatCannotBeExaminedIsAReadFailure) {
  TestApp app;
  fs::create_directories(app.data_folder());
  fs::create_symlink("task-file-links.json", app.links_file());
  const auto error = error_of(edit_task_file_registry(app.handle));
  EXPECT_TRUE(error.starts_with("Impossible de lire les ponts locaux Varneo: ")) << error;
  EXPECT_NE(error.find("(os error 40)"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_symlink(app.links_file()));
}
#endif

TEST(RegistryFiles, SavesThePrettyFormWholeAndReadsItBack) {
  TestApp app;
  ASSERT_TRUE(save_task_file_registry(app.handle, {}));
  EXPECT_EQ(read_bytes(app.links_file()), "{\n  \"links\": []\n}");
  ASSERT_TRUE(save_desktop_account_registry(app.handle, {}));
  EXPECT_EQ(read_bytes(app.accounts_file()).size(), 20u);

  TaskFileRegistry registry{{link("T-1")}};
  registry.links[0].project_id = "P";
  registry.links[0].project_relative_path = "02_PRODUCTION/shot.blend";
  ASSERT_TRUE(save_task_file_registry(app.handle, registry));
  EXPECT_EQ(read_bytes(app.links_file()), serialize_task_file_registry(registry));
  EXPECT_EQ(*load_task_file_registry(app.handle), registry);
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(app.data_folder())) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(RegistryFiles, ArrayFormIsSavedAsTheObjectForm) {
  TestApp app;
  write_bytes(app.links_file(), "[[[\"T\", \"blender\", \"Blender\", \"/a.blend\"]]]");
  auto edit = edit_task_file_registry(app.handle);
  ASSERT_TRUE(edit) << edit.error();
  ASSERT_TRUE(edit->save());
  EXPECT_EQ(
      read_bytes(app.links_file()),
      serialize_task_file_registry({{{"T", "blender", "Blender", "/a.blend", std::nullopt, std::nullopt}}}));

  // Members the reader does not know are dropped by the next save.
  write_bytes(app.roots_file(),
              "{\"roots\": [{\"root_path\": \"/r\", \"note\": 1, \"project_id\": \"P\"}], \"v\": 2}");
  auto roots = edit_project_drive_root_registry(app.handle);
  ASSERT_TRUE(roots) << roots.error();
  ASSERT_TRUE(roots->save());
  EXPECT_EQ(
      read_bytes(app.roots_file()),
      "{\n  \"roots\": [\n    {\n      \"project_id\": \"P\",\n      \"root_path\": \"/r\"\n    }\n  ]\n}");
}

TEST(RegistryFiles, ABrokenFileIsNeverRewritten) {
  TestApp app;
  write_bytes(app.roots_file(), "{\"roots\": [");
  const auto edit = edit_project_drive_root_registry(app.handle);
  ASSERT_FALSE(edit);
  EXPECT_TRUE(
      edit.error().starts_with("Le registre local des dossiers Drive est invalide: EOF while parsing"))
      << edit.error();
  EXPECT_EQ(read_bytes(app.roots_file()), "{\"roots\": [");
}

#ifndef _WIN32
// Ids, e-mail addresses and paths are for this user's eyes only, whatever the
// umask; a data folder that already exists is the user's to set.
TEST(RegistryFiles, TheDataFolderAndTheRegistriesAreTheOwnersOnly) {
  struct Umask {
    mode_t old = ::umask(022);
    ~Umask() { ::umask(old); }
  } usual;
  const auto mode_of = [](const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
  };
  TestApp fresh;
  ASSERT_EQ(error_of(save_desktop_account_registry(fresh.handle, {})), "");
  ASSERT_EQ(error_of(save_task_file_registry(fresh.handle, {})), "");
  EXPECT_EQ(mode_of(fresh.data_folder()), 0700u);
  EXPECT_EQ(mode_of(fresh.accounts_file()), 0600u);
  EXPECT_EQ(mode_of(fresh.links_file()), 0600u);
  // A file written by an earlier version is made private by the next save.
  ::chmod(fresh.accounts_file().c_str(), 0644);
  ASSERT_EQ(error_of(save_desktop_account_registry(fresh.handle, {})), "");
  EXPECT_EQ(mode_of(fresh.accounts_file()), 0600u);

  TestApp existing;
  fs::create_directories(existing.data_folder());
  ::chmod(existing.data_folder().c_str(), 0751);
  ASSERT_EQ(error_of(save_desktop_account_registry(existing.handle, {})), "");
  EXPECT_EQ(mode_of(existing.data_folder()), 0751u);
  EXPECT_EQ(mode_of(existing.accounts_file()), 0600u);
}
#endif

TEST(RegistryFiles, DataFolderFailures) {
  TestApp unresolved;
  unresolved.folders = varneo::testing::FixedKnownFolders(std::nullopt);
  EXPECT_EQ(load_task_file_registry(unresolved.handle).error(),
            "Impossible de résoudre le dossier local Varneo: unknown path");
  EXPECT_EQ(save_task_file_registry(unresolved.handle, {}).error(),
            "Impossible de résoudre le dossier local Varneo: unknown path");

  TestApp blocked;
  write_bytes(blocked.data_folder(), "a file where the folder should be");
  for (const auto& error : {load_desktop_account_registry(blocked.handle).error(),
                            save_desktop_account_registry(blocked.handle, {}).error()}) {
    EXPECT_TRUE(error.starts_with("Impossible de créer le dossier local Varneo: ")) << error;
    EXPECT_NE(error.find("(os error "), std::string::npos) << error;
  }
}

TEST(RegistryFiles, RemoveAndSortCompareBytes) {
  std::vector<TaskFileLinkRecord> links = {link("b"), link("T-9"), link("a"), link("T-10"),
                                           link("Z"), link("a "),  link("A"), link("T-9")};
  links[1].file_path = "first";
  links[7].file_path = "second";
  stable_sort_task_file_links(links);
  std::vector<std::string> ids;
  for (const auto& l : links) ids.push_back(l.task_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "T-10", "T-9", "T-9", "Z", "a", "a ", "b"}));
  EXPECT_EQ(links[2].file_path, "first");
  EXPECT_EQ(links[3].file_path, "second");

  remove_task_file_link_records(links, "T-9");
  remove_task_file_link_records(links, "missing");
  ids.clear();
  for (const auto& l : links) ids.push_back(l.task_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "T-10", "Z", "a", "a ", "b"}));

  std::vector<ProjectDriveRootRecord> roots = {{"\xC3\xA9", "1"}, {"z", "2"}, {"z", "3"}};
  stable_sort_project_drive_roots(roots);
  EXPECT_EQ(roots[0].project_id, "z");  // 0xC3 sorts after 'z'
  remove_project_drive_root_records(roots, "z");
  EXPECT_EQ(roots.size(), 1u);

  std::vector<DesktopAccountRecord> accounts = {
      {"a", "e", "n", {}}, {"A", "e", "n", {}}, {"a", "e", "n", {}}};
  remove_desktop_account_records(accounts, "a");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].accountId, "A");
}

}  // namespace
}  // namespace varneo::workspace
