// Resolution of a software id with a Project's required Blender version, and
// the page's requirement check, over fixture installs.
#include <gtest/gtest.h>

#include "software/software_resolution.h"
#include "software_fixture.h"

namespace varneo::software {
namespace {

using testing::error_of;
using testing::reported;
using testing::SoftwareMachine;
using Versions = std::vector<std::string>;

constexpr std::string_view kFormat =
    "La version Blender du projet doit être au format major.minor, par exemple 5.2.";
constexpr std::string_view kUnsupported = "Application non supportée par Varneo Desktop.";

std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

struct BlenderMachine : SoftwareMachine {
  explicit BlenderMachine(std::initializer_list<const char*> folders) {
    for (const char* f : folders) file(pf1, std::string("Blender Foundation/") + f + "/blender.exe");
  }
  std::string exe(const char* folder) const {
    return reported(pf1 / "Blender Foundation" / folder / "blender.exe");
  }
};

TEST(Resolution, BlenderRequirementSelectsTheNewestPatchOfItsMinor) {
  struct Case {
    std::vector<const char*> installs;
    const char* required;
    const char* selected_folder;  // null: an error
    std::string error;
  } cases[] = {
      {{"Blender 4.2.1", "Blender 4.2.3", "Blender 4.3"}, "4.2", "Blender 4.2.3", ""},
      {{"Blender 4.2.3", "Blender 4.2.1"},
       "4.3",
       nullptr,
       "Blender 4.3 est obligatoire pour ce projet. Versions détectées sur cette machine : 4.2.3, 4.2.1."},
      {{"Blender 4.2"}, "4.02", "Blender 4.2", ""},
      {{},
       "4.2",
       nullptr,
       "Blender 4.2 est obligatoire pour ce projet mais aucune installation Blender compatible n'est "
       "détectée."},
      {{"Blender 4.2"}, "4.2.1", nullptr, std::string(kFormat)},
      {{"Blender 4.2"}, "4", nullptr, std::string(kFormat)},
      {{"Blender 4.2"}, "4.x", nullptr, std::string(kFormat)},
      {{"Blender 4.2"}, "+4.2", nullptr, std::string(kFormat)},
      {{"Blender 3.4", "Blender 4.2"}, " \t", "Blender 4.2", ""},  // blank: no requirement
      {{"Blender 3.4", "Blender 4.2"}, nullptr, "Blender 4.2", ""},
      {{"Blender 0.1"}, "4294967296.1", "Blender 0.1", ""},
  };
  for (const auto& c : cases) {
    BlenderMachine m({});
    for (const char* f : c.installs) m.file(m.pf1, std::string("Blender Foundation/") + f + "/blender.exe");
    const auto info = resolve_software(m.env, "blender", opt(c.required));
    const std::string label = c.required ? c.required : "<absent>";
    if (!c.selected_folder) {
      EXPECT_EQ(error_of(info), c.error) << label;
      continue;
    }
    ASSERT_TRUE(info) << label << ": " << info.error();
    EXPECT_EQ(info->executable_path, m.exe(c.selected_folder)) << label;
    EXPECT_EQ(info->version_label, std::string("Blender ") + (c.selected_folder + 8)) << label;
    EXPECT_EQ(info->name, "Blender");
    EXPECT_EQ(info->official_download_url, "https://www.blender.org/download/");
  }
}

TEST(Resolution, EqualKeysKeepTheirFoundOrder) {
  // Blender 4.2 and Blender 4.2.0 tie; whichever the listing gave first is
  // selected and leads the version list.
  BlenderMachine m({"Blender 4.2", "Blender 4.2.0"});
  const auto installs = detect_blender_installs(m.env);
  ASSERT_EQ(installs.size(), 2u);
  const auto info = resolve_software(m.env, "blender", std::string("4.2"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->executable_path, reported(installs[0].executable));
  EXPECT_EQ(info->available_versions, (Versions{installs[0].version, installs[1].version}));
}

TEST(Resolution, OtherIdsIgnoreTheRequirementAndMayBeMissing) {
  SoftwareMachine m;
  const auto krita = m.file(m.pf1, "Krita (x64)/bin/krita.exe");
  const auto info = resolve_software(m.env, "krita", std::string("4.x"));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->executable_path, reported(krita));
  const auto zbrush = resolve_software(m.env, "zbrush", std::nullopt);
  ASSERT_TRUE(zbrush);
  EXPECT_FALSE(zbrush->installed);
  EXPECT_FALSE(zbrush->executable_path);
  for (const char* id : {"Blender", " blender", "blender ", "maya", ""})
    EXPECT_EQ(error_of(resolve_software(m.env, id, std::nullopt)), kUnsupported) << id;
}

TEST(RequirementCheck, BlenderAnswersWithoutFailingForAnUnmetRequirement) {
  struct Case {
    std::vector<const char*> installs;
    const char* required;
    std::optional<std::string> normalised;
    bool compatible;
    Versions detected;
    std::optional<std::string> selected;
  } cases[] = {
      {{"Blender 4.2"}, "4.3", "4.3", false, {"4.2"}, std::nullopt},
      {{}, nullptr, std::nullopt, false, {}, std::nullopt},
      {{"Blender 4.2.3", "Blender 4.3"}, "04.2", "4.2", true, {"4.3", "4.2.3"}, "4.2.3"},
      {{"Blender 4.2.3", "Blender 4.3"}, "  ", std::nullopt, true, {"4.3", "4.2.3"}, "4.3"},
  };
  for (const auto& c : cases) {
    BlenderMachine m({});
    for (const char* f : c.installs) m.file(m.pf1, std::string("Blender Foundation/") + f + "/blender.exe");
    const auto check = check_software_requirement(m.env, "blender", opt(c.required));
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->software_id, "blender");
    EXPECT_EQ(check->required_version, c.normalised);
    EXPECT_EQ(check->compatible, c.compatible);
    EXPECT_EQ(check->detected_versions, c.detected);
    EXPECT_EQ(check->selected_version, c.selected);
  }
  BlenderMachine m({"Blender 4.2"});
  EXPECT_EQ(error_of(check_software_requirement(m.env, "blender", std::string("4.2.1"))), kFormat);
}

TEST(RequirementCheck, OtherIdsReportTheirDetection) {
  SoftwareMachine m;
  m.file(m.pf2, "Krita (x64)/bin/krita.exe");
  auto check = check_software_requirement(m.env, "krita", std::string("not a version"));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->software_id, "krita");
  EXPECT_FALSE(check->required_version);
  EXPECT_TRUE(check->compatible);
  EXPECT_EQ(check->detected_versions, (Versions{"Installed"}));
  EXPECT_EQ(check->selected_version, "Installed");

  check = check_software_requirement(m.env, "photoshop", std::nullopt);
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->compatible);
  EXPECT_TRUE(check->detected_versions.empty());
  EXPECT_FALSE(check->selected_version);
  EXPECT_EQ(error_of(check_software_requirement(m.env, "Krita", std::nullopt)), kUnsupported);
}

}  // namespace
}  // namespace varneo::software
