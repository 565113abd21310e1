#include "software/work_file_provisioning.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "software/neutral_templates.h"
#include "support/provisioning_app.h"

namespace varneo::software {
namespace {

using testing::error_of;
using testing::ProvisioningApp;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

constexpr std::string_view kUnavailable =
    "La création automatique n'est pas disponible pour cette application.";
constexpr std::string_view kMismatch =
    "Le nom du Work File ne correspond pas au chemin canonique de la Task.";

const fs::path kPhotoshop = fs::path("Adobe") / "Adobe Photoshop 2024" / "Photoshop.exe";
const fs::path kPremiere = fs::path("Adobe") / "Adobe Premiere Pro 2024" / "Adobe Premiere Pro.exe";
const fs::path kZBrush = fs::path("Maxon ZBrush 2024") / "ZBrush.exe";
const fs::path kPainter = fs::path("Adobe") / "Adobe Substance 3D Painter" / "Adobe Substance 3D Painter.exe";
const fs::path kClipStudio = fs::path("CELSYS") / "CLIP STUDIO PAINT" / "CLIPStudioPaint.exe";
const fs::path kBlender42 = fs::path("Blender Foundation") / "Blender 4.2" / "blender.exe";

struct Request {
  std::string project = " P-1 ";
  std::string task = "T-1";
  std::string software = "photoshop";
  std::string relative = "02_PRODUCTION/WORK/Shot.psd";
  std::string file = "Shot.psd";
  std::optional<std::string> version = std::nullopt;
};

Result<records::TaskFileLinkInfo> create(ProvisioningApp& app, const Request& r) {
  return create_task_work_file(app.handle, r.project, r.task, r.software, r.relative, r.file, r.version,
                               std::nullopt);
}

TEST(WorkFileProvisioning, WritesEachKindsTemplateAndLinksIt) {
  struct Case {
    std::string software;
    fs::path executable;
    std::string file;
    std::string name;  // software_name of the link
    std::string contents;
  } cases[] = {
      {" ZBrush ", kZBrush, "Base.OBJ", "ZBrush", neutral_obj_contents()},
      {"substance-painter", kPainter, "base.obj", "Substance 3D Painter", neutral_obj_contents()},
      {"photoshop", kPhotoshop, "Shot.psd", "Photoshop", neutral_psd_contents()},
      {"CLIP-STUDIO-PAINT", kClipStudio, "Shot.PSD", "Clip Studio Paint", neutral_psd_contents()},
      {"premiere", kPremiere, "Cut & Mix.xml", "Premiere Pro",
       neutral_premiere_project_contents("Cut &amp; Mix")},
  };
  for (const auto& c : cases) {
    ProvisioningApp app;
    app.install(c.executable);
    const auto info = create(app, {.software = c.software,
                                   .relative = " WORK\\" + c.file + "/",
                                   .file = c.file,
                                   .version = "not a version"});
    ASSERT_TRUE(info) << c.software << ": " << info.error();
    const std::string id = text::ascii_lower(text::trim(c.software));
    EXPECT_EQ(info->software_id, id);
    EXPECT_EQ(info->software_name, c.name);
    EXPECT_EQ(info->project_id, "P-1");
    EXPECT_EQ(info->project_relative_path, "WORK/" + c.file);
    EXPECT_TRUE(info->exists && info->inside_project_drive);
    EXPECT_EQ(read_bytes(app.drive_root() / "WORK" / c.file), c.contents) << c.software;
    const auto links = app.links().links;
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].software_id, id);
    EXPECT_EQ(links[0].software_name, c.name);
  }
}

TEST(WorkFileProvisioning, ChecksInOrderAndNamesTheSoftware) {
  const std::string long_name = std::string(497, 'n') + ".xml";  // 501 bytes
  struct Case {
    std::string name;
    Request request;
    std::string error;
  } cases[] = {
      {"ids first", {.task = std::string(129, 'x'), .software = "maya"}, "Identifiant de Task invalide."},
      {"project id", {.project = "", .software = "krita"}, "Identifiant de Task invalide."},
      {"after-effects", {.software = "after-effects", .file = "x/y"}, std::string(kUnavailable)},
      {"illustrator", {.software = "illustrator"}, std::string(kUnavailable)},
      {"krita", {.software = "krita"}, std::string(kUnavailable)},
      {"unknown id", {.software = "maya"}, std::string(kUnavailable)},
      {"501 bytes",
       {.software = "premiere", .relative = "W/" + long_name, .file = long_name},
       "Nom de Work File Premiere Pro invalide."},
      {"separator",
       {.software = "premiere", .file = "a\\cut.xml"},
       "Nom de Work File Premiere Pro invalide."},
      {"wrong extension", {.file = "Shot.xml"}, "Nom de Work File Photoshop invalide."},
      {"Blender's own check",
       {.software = "blender", .file = "Shot.psd"},
       "Nom de Work File Blender invalide."},
      {"normalised blender",
       {.software = "Blender", .file = "Shot.psd"},
       "Nom de Work File Blender invalide."},
      {"case of the segment", {.relative = "W/shot.psd", .file = "Shot.psd"}, std::string(kMismatch)},
      {"relative path", {.relative = "W/../Shot.psd"}, "Chemin relatif Work File invalide."},
      {"not installed", {}, "Photoshop n'est pas détecté sur cette machine."},
  };
  for (const auto& c : cases) {
    ProvisioningApp app;
    EXPECT_EQ(error_of(create(app, c.request)), c.error) << c.name;
    EXPECT_FALSE(fs::exists(app.links_file())) << c.name;
  }
}

TEST(WorkFileProvisioning, ExistingFilesAreNeverRewritten) {
  const fs::path folder = fs::path("02_PRODUCTION") / "WORK";
  {
    ProvisioningApp app;  // not installed: the existing file is not linked
    write_bytes(app.drive_root() / folder / "Shot.psd", "layers");
    EXPECT_EQ(error_of(create(app, {})), "Photoshop n'est pas détecté sur cette machine.");
    EXPECT_FALSE(fs::exists(app.links_file()));
  }
  {
    ProvisioningApp app;
    app.install(kPhotoshop);
    write_bytes(app.drive_root() / folder / "Shot.psd", "layers");
    ASSERT_TRUE(create(app, {}));
    EXPECT_EQ(read_bytes(app.drive_root() / folder / "Shot.psd"), "layers");
    EXPECT_EQ(app.links().links.size(), 1u);
  }
  {
    ProvisioningApp app;
    app.install(kPhotoshop);
    write_bytes(app.drive_root() / folder / "Shot.psd", "");
    EXPECT_EQ(error_of(create(app, {})), "Le Work File créé est vide.");
    EXPECT_EQ(read_bytes(app.drive_root() / folder / "Shot.psd"), "");
    EXPECT_FALSE(fs::exists(app.links_file()));
  }
  {
    ProvisioningApp app;  // a folder at the target: the writer refuses it
    app.install(kPhotoshop);
    fs::create_directories(app.drive_root() / folder / "Shot.psd");
    EXPECT_TRUE(error_of(create(app, {})).starts_with("Impossible de créer le document PSD neutre: "));
  }
}

TEST(WorkFileProvisioning, WrittenFileThatTheAdmissionRefusesStays) {
  ProvisioningApp app;
  app.install(kPhotoshop);
  EXPECT_EQ(error_of(create(app, {.relative = "W/.psd", .file = ".psd"})),
            "Ce type de fichier n'est pas autorisé pour photoshop.");
  EXPECT_EQ(fs::file_size(app.drive_root() / "W" / ".psd"), 6'220'840u);
  EXPECT_FALSE(fs::exists(app.links_file()));
}

// "Blender" in any other spelling than the exact id is not sent to the
// Blender creation: an existing file is linked, a missing one has no template.
TEST(WorkFileProvisioning, NormalisedBlenderLinksOnlyAnExistingFile) {
  const Request request{.software = " Blender", .relative = "W/anim.blend", .file = "anim.blend"};
  {
    ProvisioningApp app;
    app.install(kBlender42);
    EXPECT_EQ(error_of(create(app, request)), kUnavailable);
    EXPECT_TRUE(fs::is_directory(app.drive_root() / "W"));
  }
  {
    ProvisioningApp app;
    app.install(kBlender42);
    write_bytes(app.drive_root() / "W" / "anim.blend", "BLENDER");
    const auto info = create(app, request);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->software_id, "blender");
    EXPECT_EQ(info->software_name, "Blender");

    Request pinned = request;
    pinned.version = "4.2";
    EXPECT_TRUE(create(app, pinned));
    pinned.version = "abc";
    EXPECT_EQ(error_of(create(app, pinned)),
              "La version Blender du projet doit être au format major.minor, par exemple 5.2.");
  }
}

}  // namespace
}  // namespace varneo::software
