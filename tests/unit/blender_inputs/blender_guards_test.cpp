/*
 * Tests for the checks made before Blender work on a Task. They cover resolving the Task's linked
 * Work File inside the project's Drive root, the order in which bad ids, links, paths and
 * extensions are refused, and the whole-component folder test. They also cover finding Blender for
 * a required version and refusing while a Blender process runs. Each case builds a fresh
 * provisioning app, writes files and a task-file registry, then compares the returned error text,
 * where an empty string means success.
 */
#include "blender_inputs/blender_guards.h"

#include <gtest/gtest.h>

#include <thread>

#include "blender_inputs/blender_script_runs.h"
#include "support/provisioning_app.h"
#include "support/run_tool.h"
#include "workspace/file_system.h"
#include "workspace/registry_files.h"

namespace varneo::blender_inputs {
namespace {

using testing::error_of;
using testing::ProvisioningApp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRunning =
    "Enregistre et ferme Blender avant de préparer ce W. La mise à jour ouvre une nouvelle session pour "
    "éviter tout "
    "conflit avec des changements non enregistrés.";

// Defaults describe a link that resolves. Cases override single fields with designated
// initializers.
struct Link {
  std::string task = "T-1";
  std::string software = "blender";
  std::string file = "Work/Shot.blend";  // under the Drive root
  std::optional<std::string> project = "P-1";
};

// Relative file names are placed under the Drive root, while names starting with "/" are stored
// unchanged. This lets a case point at a file outside the root.
void save_links(ProvisioningApp& app, const std::vector<Link>& links) {
  records::TaskFileRegistry registry;
  for (const auto& l : links)
    registry.links.push_back({l.task, l.software, "Blender",
                              l.file.starts_with("/") ? l.file : path_to_utf8(app.drive_root() / l.file),
                              l.project, std::nullopt});
  ASSERT_TRUE(workspace::save_task_file_registry(app.handle, registry));
}

// Three links share task T-1, but only the third belongs to P-1. Its upper-case ".BLEND" file is
// the one returned.
TEST(TaskBlenderWorkFile, ResolvesTheLinkedFileInsideTheRoot) {
  ProvisioningApp app;
  testing::write_bytes(app.drive_root() / "Work" / "Shot.BLEND", "BLENDER");
  save_links(app, {{.task = "T-1", .project = std::nullopt},
                   {.task = "T-1", .project = "P-9"},
                   {.task = "T-1", .file = "Work/Shot.BLEND"}});
  const auto found = resolve_task_blender_work_file(app.handle, "P-1", "T-1");
  ASSERT_TRUE(found) << found.error();
  // The system's final paths (on Windows in their extended-length form).
  EXPECT_EQ(found->root, workspace::canonical_path(app.drive_root()));
  EXPECT_EQ(found->work_file, workspace::canonical_path(app.drive_root() / "Work" / "Shot.BLEND"));
}

TEST(TaskBlenderWorkFile, RefusalsInOrder) {
  const std::string id128(128, 'i');
  // Forty-three two-byte "λ" make 86 bytes, under the 128-byte limit that "long task id" exceeds
  // by one.
  const std::string greek43 = [] {
    std::string s;
    for (int i = 0; i < 43; ++i) s += "λ";
    return s;
  }();
  struct Case {
    std::string name, project, task;
    std::vector<Link> links;
    std::string error;
    // Set in the case where the root is deleted after the links are saved, so the registry still
    // names it.
    bool remove_root = false;
  } cases[] = {
      {"blank project id", " ", "T-1", {}, "Identifiant de Task invalide."},
      {"long task id", "P-1", id128 + "x", {}, "Identifiant de Task invalide."},
      {"128 bytes pass the length test", "P-1", id128, {}, "Relie d'abord un Work File à cette Task."},
      {"86 bytes of Greek", "P-1", greek43, {}, "Relie d'abord un Work File à cette Task."},
      {"ids compared as received", " P-1", "T-1", {{}}, "Configure le dossier Drive local du projet."},
      {"root gone", "P-1", "T-1", {{}}, "Le dossier Drive est indisponible.", true},
      {"null project", "P-1", "T-1", {{.project = std::nullopt}}, "Relie d'abord un Work File à cette Task."},
      {"other project", "P-1", "T-1", {{.project = "P-2"}}, "Relie d'abord un Work File à cette Task."},
      {"photoshop", "P-1", "T-1", {{.software = "photoshop"}}, "Cette opération nécessite un W Blender."},
      {"capital Blender", "P-1", "T-1", {{.software = "Blender"}}, "Cette opération nécessite un W Blender."},
      {"file deleted", "P-1", "T-1", {{.file = "Work/Gone.blend"}}, "Le Work File est absent du disque."},
      {"sibling folder",
       "P-1",
       "T-1",
       {{.file = "SIBLING"}},
       "Le W doit rester dans le dossier Drive du projet."},
      {"link out of the root",
       "P-1",
       "T-1",
       {{.file = "Work/Out.blend"}},
       "Le W doit rester dans le dossier Drive du projet."},
      {"other extension",
       "P-1",
       "T-1",
       {{.file = "Work/Shot.psd"}},
       "Ce type de fichier n'est pas autorisé pour blender."},
  };
  // Not const, because the "SIBLING" placeholder is rewritten into the sibling's absolute path
  // before saving.
  for (auto& c : cases) {
    ProvisioningApp app;
    testing::write_bytes(app.drive_root() / "Work" / "Shot.blend", "BLENDER");
    testing::write_bytes(app.drive_root() / "Work" / "Shot.psd", "PSD");
    // "Film2" beside the root "Film": its name only begins like the root's.
    const fs::path sibling = app.drive_root().parent_path() / "Film2" / "Shot.blend";
    testing::write_bytes(sibling, "BLENDER");
#ifndef _WIN32
    // A link inside the root whose target lies in Film2. This is refused like a direct path to
    // Film2, so the check applies to the resolved file.
    fs::create_symlink(sibling, app.drive_root() / "Work" / "Out.blend");
#endif
    for (auto& l : c.links)
      if (l.file == "SIBLING") l.file = path_to_utf8(sibling);
    save_links(app, c.links);
    if (c.remove_root) fs::remove_all(app.drive_root());
#ifdef _WIN32
    // No symlink is made on Windows, so that case has nothing to test there.
    if (c.name == "link out of the root") continue;
#endif
    EXPECT_EQ(error_of(resolve_task_blender_work_file(app.handle, c.project, c.task)), c.error) << c.name;
  }
}

// The folder must match whole leading components and match them case-sensitively. The folder
// itself does not count as under itself.
TEST(TaskBlenderWorkFile, PathUnderFolderByWholeComponents) {
  EXPECT_TRUE(path_is_under("/d/Proj", "/d/Proj/a.blend"));
  EXPECT_TRUE(path_is_under("/d/Proj", "/d/Proj/w/a.blend"));
  EXPECT_FALSE(path_is_under("/d/Proj", "/d/Proj2/a.blend"));
  EXPECT_FALSE(path_is_under("/d/Proj", "/d/Proj"));
  EXPECT_FALSE(path_is_under("/d/Proj", "/d/proj/a.blend"));
}

TEST(BlenderExecutable, ForTheRequiredVersion) {
  ProvisioningApp app;
  // With no Blender installed, the message depends on whether a version is required.
  EXPECT_EQ(error_of(find_blender_executable(app.env, std::nullopt)), "Blender n'est pas installé.");
  EXPECT_EQ(error_of(find_blender_executable(app.env, "4.2")),
            "Blender 4.2 est obligatoire pour ce projet mais aucune installation Blender compatible n'est "
            "détectée.");
  // A Blender installed under Program Files in a "Blender 4.2" folder satisfies the "4.2"
  // requirement.
  app.install(fs::path("Blender Foundation") / "Blender 4.2" / "blender.exe");
  const auto found = find_blender_executable(app.env, "4.2");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, app.program_files() / "Blender Foundation" / "Blender 4.2" / "blender.exe");
}

#ifndef _WIN32
// A real background Blender that sleeps, started as blender.exe: every
// guarded call refuses until it has ended and been reaped.
TEST(BlenderSessionGuard, RefusesWhileARealBlenderRuns) {
  ProvisioningApp app;
  // Another Blender on the machine would make the guard refuse for reasons outside this test.
  if (!app.wait_until_no_blender_session()) GTEST_SKIP() << "another Blender session runs on this machine";
  const fs::path blender = app.install_blender("Blender 3.4", testing::kSystemBlender);
  const auto child = app.start_sleeping_blender(blender);
  ASSERT_NE(child, nullptr);

  EXPECT_EQ(error_of(ensure_blender_not_running(*app.ports.processes)), kRunning);
  EXPECT_EQ(kRunning.size(), 160u);
  testing::write_bytes(app.drive_root() / "W.blend", "BLENDER");
  EXPECT_EQ(error_of(BlenderScriptRunner().run_inputs_script_interactive(
                app.handle, blender, app.drive_root() / "W.blend", {{"action", json::Value("unlink")}}, "")),
            kRunning);
  EXPECT_FALSE(fs::exists(app.temp.path() / "roaming" / "site.pellmar.varneo" / "blender-operations"))
      << "nothing is prepared before the guard";

  // Only after the child is terminated and waited on does the guard pass, answering an empty
  // error.
  ASSERT_TRUE(child->terminate());
  ASSERT_TRUE(child->wait());
  EXPECT_EQ(error_of(ensure_blender_not_running(*app.ports.processes)), "");
}
#endif

}  // namespace
}  // namespace varneo::blender_inputs
