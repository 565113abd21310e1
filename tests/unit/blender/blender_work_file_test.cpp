#include "blender/blender_work_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../platform/platform_test_support.h"
#include "json/parse.h"
#include "json/value.h"
#include "support/provisioning_app.h"
#include "support/run_tool.h"

namespace varneo::blender {
namespace {

using testing::error_of;
using testing::ProvisioningApp;
namespace fs = std::filesystem;

constexpr std::string_view kBadId = "Identifiant de Task invalide.";
constexpr std::string_view kBadName = "Nom de Work File Blender invalide.";
constexpr std::string_view kMismatch =
    "Le nom du Work File ne correspond pas au chemin canonique de la Task.";
constexpr std::string_view kMissing = "Blender n'est pas détecté sur cette machine.";
constexpr std::string_view kVersionFormat =
    "La version Blender du projet doit être au format major.minor, par exemple 5.2.";

struct Request {
  std::string project = "P-1";
  std::string task = " T-1 ";
  std::string relative = "Work/Shot_010.blend";
  std::string file = " Shot_010.blend ";
  std::optional<std::string> version = std::nullopt;
  std::optional<records::BlenderWorkfileTemplate> scene = std::nullopt;
};

Result<records::TaskFileLinkInfo> create(ProvisioningApp& app, const Request& r) {
  return create_blender_work_file(app.handle, r.project, r.task, r.relative, r.file, r.version, r.scene);
}

// What a folder holds, by name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Each refusal comes before the folder is made and Blender is looked up.
TEST(BlenderWorkFile, RefusesIdsAndNamesBeforeAnyWork) {
  const std::string long_name = std::string(495, 'a') + ".blend";  // 501 bytes
  struct Case {
    std::string name;
    Request request;
    std::string_view error;
  } cases[] = {
      {"both ids invalid", {.project = " ", .task = std::string(129, 't')}, kBadId},
      {"project id invalid", {.project = "\t"}, kBadId},
      {"501 bytes", {.relative = "Work/" + long_name, .file = long_name}, kBadName},
      {"not .blend", {.relative = "Work/Shot.blend1", .file = "Shot.blend1"}, kBadName},
      {"slash", {.relative = "Work/a/Shot.blend", .file = "a/Shot.blend"}, kBadName},
      {"backslash", {.relative = "Work/Shot.blend", .file = "a\\Shot.blend"}, kBadName},
      {"case differs", {.relative = "Work/Shot.blend", .file = "Shot.BLEND"}, kMismatch},
      {"other name", {.relative = "Work/Shot_020.blend"}, kMismatch},
      {"relative path", {.relative = "../Shot_010.blend"}, "Chemin relatif Work File invalide."},
      {"unknown project",
       {.project = "P-2"},
       "Configure d'abord le dossier Google Drive local de ce projet sur cette machine."},
  };
  for (const auto& c : cases) {
    ProvisioningApp app;
    EXPECT_EQ(error_of(create(app, c.request)), c.error) << c.name;
    EXPECT_FALSE(fs::exists(app.drive_root() / "Work")) << c.name;
  }
}

TEST(BlenderWorkFile, FileAtTheTargetIsLinkedWithoutBlender) {
  ProvisioningApp app;
  testing::write_bytes(app.drive_root() / "Work" / "Shot_010.blend", "");
  // No Blender is installed and the version is not even read.
  const auto info = create(app, {.version = "abc"});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->task_id, "T-1");
  EXPECT_EQ(info->software_id, "blender");
  EXPECT_EQ(info->software_name, "Blender");
  EXPECT_EQ(info->file_name, "Shot_010.blend");
  EXPECT_EQ(info->project_id, "P-1");
  EXPECT_EQ(info->project_relative_path, "Work/Shot_010.blend");
  EXPECT_TRUE(info->inside_project_drive && info->exists);
  ASSERT_EQ(app.links().links.size(), 1u);
  EXPECT_EQ(app.links().links[0].file_path, path_to_utf8(app.drive_root() / "Work" / "Shot_010.blend"));
}

TEST(BlenderWorkFile, WithoutAMatchingBlenderNothingIsStarted) {
  struct Case {
    std::string name;
    std::optional<std::string> version = std::nullopt;
    bool install_42;
    std::string error;
  } cases[] = {
      {"none installed", std::nullopt, false, std::string(kMissing)},
      {"malformed version", "abc", true, std::string(kVersionFormat)},
      {"no such version", "5.2", true,
       "Blender 5.2 est obligatoire pour ce projet. Versions détectées sur cette machine : 4.2."},
  };
  for (const auto& c : cases) {
    ProvisioningApp app;
    // An empty blender.exe: found by detection, and it could not be run.
    if (c.install_42) app.install(fs::path("Blender Foundation") / "Blender 4.2" / "blender.exe");
    EXPECT_EQ(error_of(create(app, {.version = c.version})), c.error) << c.name;
    EXPECT_TRUE(fs::is_directory(app.drive_root() / "Work")) << "the folder is made first: " << c.name;
    EXPECT_FALSE(fs::exists(app.links_file())) << c.name;
  }
}

#ifdef _WIN32
// A sync client or a scanner opens Blender's new file as it appears, without
// delete sharing, and holds it past Blender's exit: the move waits for it.
TEST(BlenderWorkFile, ASavedFileHeldForAMomentAfterBlenderEndsIsMovedIn) {
  ProvisioningApp app;
  app.install_blender("Blender 3.4", testing::build_path(VARNEO_HELD_SAVE_BLENDER));
  const fs::path folder = app.drive_root() / "Work";
  std::atomic<bool> held{false};
  std::thread holder([&folder, &held] {
    // Bounded: about 20 s to find and open the new file, then 1.2 s of hold.
    for (int i = 0; i < 2000 && !held; ++i) {
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(".varneo-")) continue;
        HANDLE h = CreateFileW(it->path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        CloseHandle(h);
        break;
      }
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto info = create(app, {.version = "3.4"});
  holder.join();
  ASSERT_TRUE(held) << "the new file was never held: the test shows nothing";
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(testing::read_bytes(folder / "Shot_010.blend"), "BLENDER");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"Shot_010.blend"});
  EXPECT_EQ(app.links().links.size(), 1u);
}
#endif

#ifndef _WIN32
// Stub Blenders for what a real one does not do on demand. Each records its
// arguments and environment so the command line is checked too.
TEST(BlenderWorkFile, StubBlenderOutcomes) {
  constexpr std::string_view kRecord =
      "printf '%s\\n' \"$#\" \"$1\" \"$2\" \"$3\" \"$VARNEO_WORK_FILE\" \"$VARNEO_WORKFILE_TEMPLATE\" > ";
  struct Case {
    std::string name;
    std::string body;
    std::string file = "Shot_010.blend";
    std::string error;  // empty: linked
    bool file_left = false;
  } cases[] = {
      {"exit code 1", "exit 1", "Shot_010.blend",
       "Blender a quitté avec le code 1 pendant la création du Work File."},
      {"no file", "exit 0", "Shot_010.blend",
       "Blender n'a pas créé le Work File attendu dans le dossier Drive local."},
      {"empty file", ": > \"$VARNEO_WORK_FILE_SAVE\"", "Shot_010.blend",
       "Le Work File Blender créé est vide.", true},
      {"saved", "echo BLENDER > \"$VARNEO_WORK_FILE_SAVE\"", "Shot_010.blend", "", true},
      {"saved, then killed", "echo x > \"$VARNEO_WORK_FILE_SAVE\"; kill -9 $$", "Shot_010.blend",
       "Blender a quitté avec le code 137 pendant la création du Work File.", true},
      {"name without stem", "echo x > \"$VARNEO_WORK_FILE_SAVE\"", ".blend",
       "Ce type de fichier n'est pas autorisé pour blender.", true},
  };
  for (const auto& c : cases) {
    ProvisioningApp app;
    const fs::path log = app.temp.path() / "blender.log";
    const fs::path stub =
        app.write_stub("blender", std::string(kRecord) + "'" + log.string() + "'\n" + c.body);
    app.install_blender("Blender 3.4", stub);
    const fs::path target = app.drive_root() / "Work" / c.file;
    const auto info = create(app, {.relative = "Work/" + c.file, .file = c.file, .version = "3.4"});
    EXPECT_EQ(error_of(info), c.error) << c.name;
    EXPECT_EQ(fs::exists(target), c.file_left) << c.name;
    EXPECT_EQ(app.links().links.size(), c.error.empty() ? 1u : 0u) << c.name;

    const std::string expected_template =
        records::blender_workfile_template_to_json(records::default_blender_template());
    EXPECT_EQ(testing::read_bytes(log), "4\n--background\n--factory-startup\n--python-expr\n" +
                                            target.string() + "\n" + expected_template + "\n")
        << c.name;
  }
}

TEST(BlenderWorkFile, FolderAtTheTargetIsNotLinked) {
  ProvisioningApp app;
  fs::create_directories(app.drive_root() / "Work" / "Shot_010.blend");
  app.install_blender("Blender 3.4", app.write_stub("blender", "exit 0"));
  EXPECT_EQ(error_of(create(app, {})),
            "Blender n'a pas créé le Work File attendu dans le dossier Drive local.");
}

// Blender saved, but the file cannot take its name (one name holds at most 255
// bytes on Linux): the answer says why, and the saved file does not stay.
TEST(BlenderWorkFile, ASavedFileThatCannotBePutInPlaceSaysWhyAndLeavesNothing) {
  ProvisioningApp app;
  app.install_blender("Blender 3.4", app.write_stub("blender", "echo BLENDER > \"$VARNEO_WORK_FILE_SAVE\""));
  const std::string name = std::string(300, 'w') + ".blend";
  EXPECT_EQ(error_of(create(app, {.relative = "Work/" + name, .file = name})),
            "Impossible de vérifier le Work File créé: File name too long (os error 36)");
  EXPECT_TRUE(fs::is_empty(app.drive_root() / "Work"));
  EXPECT_TRUE(app.links().links.empty());
}

// The artist's Work File arrives from Drive after the target was found free
// and before Blender saves: a blender.exe that writes it, then runs Debian's
// Blender. The arrived bytes are kept and linked, and nothing else stays in
// the folder.
TEST(BlenderWorkFile, FileArrivingDuringTheRunIsKeptAndLinked) {
  ProvisioningApp app;
  const fs::path target = app.drive_root() / "Work" / "Shot_010.blend";
  const fs::path seen = app.temp.path() / "save-path";
  const fs::path stub = app.write_stub("drive-brings-the-file",
                                       "printf %s \"$VARNEO_WORK_FILE_SAVE\" > '" + seen.string() +
                                           "'\nprintf \"artist's bytes\" > \"$VARNEO_WORK_FILE\"\nexec " +
                                           testing::kSystemBlender.string() + " \"$@\"");
  app.install_blender("Blender 3.4", stub);
  const auto info = create(app, {.version = "3.4"});
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(testing::read_bytes(target) == "artist's bytes") << "the arrived Work File was replaced";
  ASSERT_EQ(app.links().links.size(), 1u);
  EXPECT_EQ(app.links().links[0].file_path, path_to_utf8(target));
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"Shot_010.blend"});

  // Blender was given a short hidden name in the same folder.
  const fs::path save = testing::read_bytes(seen);
  EXPECT_EQ(save.parent_path(), target.parent_path());
  EXPECT_TRUE(save.filename().string().starts_with(".")) << save;
  EXPECT_LT(save.filename().string().size(), 40u) << save;
}

// Debian's Blender makes the file from the factory scene; a second run reads
// it back.
TEST(BlenderWorkFile, RealBlenderSavesTheTemplatedScene) {
  ProvisioningApp app;
  app.install_blender("Blender 3.4", testing::kSystemBlender);
  records::BlenderWorkfileTemplate scene = records::default_blender_template();
  scene.resolutionX = 1280;
  scene.resolutionY = 99999;  // out of range: the default 1080
  scene.fps = 30;
  scene.frameStart = 10;
  scene.frameEnd = 20;
  scene.unitSystem = "imperial";
  scene.unitScale = 0.5;
  scene.renderEngine = "cycles";
  scene.viewTransform = "Filmic";  // normalises to AgX, unknown to 3.4: the factory transform stays
  scene.collections = {"Chars/Main", " Env_ ", "Env_", "Props_"};
  const auto info = create(app, {.version = "3.4", .scene = scene});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->software_name, "Blender");
  const fs::path target = app.drive_root() / "Work" / "Shot_010.blend";
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
      << "only the Work File is left in its folder";

  const auto read = testing::run_blender_python(
      "import bpy, json\n"
      "s = bpy.context.scene\n"
      "print('RESULT=' + json.dumps({'scene': s.name, 'collections': [c.name for c in s.collection.children],"
      " 'objects': len(bpy.data.objects), 'x': s.render.resolution_x, 'y': s.render.resolution_y,"
      " 'percentage': s.render.resolution_percentage, 'fps': s.render.fps, 'fps_base': s.render.fps_base,"
      " 'frames': [s.frame_start, s.frame_end], 'units': s.unit_settings.system,"
      " 'scale': s.unit_settings.scale_length, 'engine': s.render.engine,"
      " 'view': s.view_settings.view_transform,"
      " 'props': {k: s[k] for k in ('varneo_template_version', 'varneo_file_role',"
      " 'varneo_template_resolution', 'varneo_template_fps')}}, sort_keys=True))\n",
      {target.string()});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const auto line = read.out.find("RESULT=");
  ASSERT_NE(line, std::string::npos) << read.out;
  EXPECT_EQ(
      read.out.substr(line + 7, read.out.find('\n', line) - line - 7),
      R"({"collections": ["Chars-Main", "Env_", "Props_"], "engine": "CYCLES", "fps": 30, "fps_base": 1.0, )"
      R"("frames": [10, 20], "objects": 0, "percentage": 100, "props": {"varneo_file_role": "WORK", )"
      R"("varneo_template_fps": 30, "varneo_template_resolution": "1280x1080", "varneo_template_version": 1}, )"
      R"("scale": 0.5, "scene": "Shot_010", "units": "IMPERIAL", "view": "Filmic", "x": 1280, "y": 1080})");
}
#endif

}  // namespace
}  // namespace varneo::blender
