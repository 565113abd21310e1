// Detection over fixture trees under two fake Program Files roots and a fake
// local application-data folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "software/blender_installs.h"
#include "software/folder_listing.h"
#include "software/program_files.h"
#include "software/software_detection.h"
#include "software_fixture.h"

namespace varneo::software {
namespace {

using testing::reported;
using testing::SoftwareMachine;
namespace fs = std::filesystem;

const SoftwareInfo& entry(const std::vector<SoftwareInfo>& all, std::string_view id) {
  for (const auto& info : all)
    if (info.id == id) return info;
  throw std::runtime_error("no entry " + std::string(id));
}

using Versions = std::vector<std::string>;

TEST(ProgramFilesRoots, TrimmedDistinctRootsInOrder) {
  struct Case {
    std::map<std::string, std::string, std::less<>> vars;
    std::vector<std::string> roots;
  } cases[] = {
      {{}, {}},
      {{{"PROGRAMFILES", " \tC:\\Program Files\u00a0"}, {"PROGRAMFILES(X86)", "c:\\PROGRAM FILES"}},
       {"C:\\Program Files"}},
      {{{"PROGRAMFILES", "  "}, {"PROGRAMFILES(X86)", "D:\\Apps"}}, {"D:\\Apps"}},
      {{{"PROGRAMFILES", "C:\\\u00c9"}, {"PROGRAMFILES(X86)", "C:\\\u00e9"}}, {"C:\\\u00c9", "C:\\\u00e9"}},
      {{{"PROGRAMFILES(X86)", "B"}, {"PROGRAMFILES", "A"}}, {"A", "B"}},
      {{{"programfiles", "A"}}, {}},  // the test's environment matches names exactly
  };
  for (const auto& c : cases) {
    testing::FixedEnvironment env;
    env.vars = c.vars;
    std::vector<std::string> got;
    for (const auto& root : program_files_roots(env)) got.push_back(path_to_utf8(root));
    EXPECT_EQ(got, c.roots);
  }
}

TEST(Detection, NothingSetGivesNineMissingEntriesInOrder) {
  testing::FixedEnvironment env;
  const auto all = detect_software(env);
  std::vector<std::string> ids;
  for (const auto& info : all) {
    ids.push_back(info.id);
    EXPECT_FALSE(info.installed) << info.id;
    EXPECT_FALSE(info.executable_path) << info.id;
    EXPECT_FALSE(info.version_label) << info.id;
    EXPECT_TRUE(info.available_versions.empty()) << info.id;
    EXPECT_TRUE(info.official_download_url.starts_with("https://")) << info.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"blender", "photoshop", "after-effects", "premiere", "illustrator",
                                           "substance-painter", "clip-studio-paint", "krita", "zbrush"}));
  EXPECT_EQ(entry(all, "krita").name, "Krita");
  EXPECT_EQ(entry(all, "substance-painter").name, "Substance 3D Painter");
}

TEST(BlenderInstalls, FolderNamesOrderAndDuplicates) {
  SoftwareMachine m;
  for (const char* folder : {"Blender 4.2", "Blender 4.3.1", "Blender 4.10", "blender4.2.1",
                             "Blender 4.2 LTS", "Blender 4.3.0-beta", "Blender LTS 4.2", "Blender-4.2",
                             "Blender", "BLENDER 4.5", "bLender 4.6", "Blender\u00a04.7\u00a0", "Blender .x"})
    m.file(m.pf1, std::string("Blender Foundation/") + folder + "/blender.exe");
  m.dir(m.pf1, "Blender Foundation/Blender 4.8");              // no blender.exe
  m.dir(m.pf1, "Blender Foundation/Blender 4.9/blender.exe");  // a folder, not a file
  m.file(m.pf2, "Blender Foundation/Blender 4.2/blender.exe");
  m.file(m.pf2, "Blender Foundation/Blender 5.0/blender.exe");

  const auto installs = detect_blender_installs(m.env);
  std::vector<std::string> versions;
  for (const auto& i : installs) versions.push_back(i.version);
  // Listing order is the system's, so only texts with distinct keys are
  // ordered here; 4.2 / 4.2 LTS tie on text, the first found stays.
  std::vector<std::string> sorted = versions;
  EXPECT_EQ(versions.front(), "5.0");
  EXPECT_EQ(std::count(versions.begin(), versions.end(), "4.2"), 1);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{".", "4.10", "4.2", "4.2.1", "4.3.0", "4.3.1", "4.7", "5.0"}));
  const auto at = [&](std::string_view v) {
    return std::find(versions.begin(), versions.end(), v) - versions.begin();
  };
  EXPECT_LT(at("4.10"), at("4.7"));
  EXPECT_LT(at("4.7"), at("4.3.1"));
  EXPECT_LT(at("4.3.1"), at("4.3.0"));
  EXPECT_LT(at("4.3.0"), at("4.2.1"));
  EXPECT_LT(at("4.2.1"), at("4.2"));
  EXPECT_EQ(versions.back(), ".");
  for (const auto& i : installs)
    if (i.version == "4.2" || i.version == "5.0") {
      EXPECT_EQ(i.executable.parent_path().parent_path().parent_path(), i.version == "5.0" ? m.pf2 : m.pf1);
    }
}

TEST(Detection, BlenderEntryTakesTheNewestInstall) {
  SoftwareMachine m;
  m.file(m.pf2, "Blender Foundation/Blender 4.2/blender.exe");
  const fs::path newest = m.file(m.pf1, "Blender Foundation/Blender 4.10/blender.exe");
  const auto info = entry(detect_software(m.env), "blender");
  EXPECT_TRUE(info.installed);
  EXPECT_EQ(info.executable_path, reported(newest));
  EXPECT_EQ(info.version_label, "Blender 4.10");
  EXPECT_EQ(info.available_versions, (Versions{"4.10", "4.2"}));
}

TEST(Detection, AdobeCandidatesInNameOrderFirstHoldingTheExecutableWins) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> files;  // root 1 or 2, path below it
    std::vector<std::pair<int, std::string>> dirs;
    std::string id;
    std::optional<std::pair<int, std::string>> executable;
    std::optional<std::string> label;
    Versions versions;
  } cases[] = {
      {"the newer folder lacks the executable",
       {{1, "Adobe/Adobe Photoshop 2024/Photoshop.exe"}},
       {{1, "Adobe/Adobe Photoshop 2025"}},
       "photoshop",
       std::pair{1, "Adobe/Adobe Photoshop 2024/Photoshop.exe"},
       "Adobe Photoshop 2024",
       {"Adobe Photoshop 2025", "Adobe Photoshop 2024"}},
      {"byte order: cc 2019 before 2025",
       {{1, "Adobe/Adobe Photoshop 2025/Photoshop.exe"}, {1, "Adobe/Adobe Photoshop CC 2019/Photoshop.exe"}},
       {},
       "photoshop",
       std::pair{1, "Adobe/Adobe Photoshop CC 2019/Photoshop.exe"},
       "Adobe Photoshop CC 2019",
       {"Adobe Photoshop CC 2019", "Adobe Photoshop 2025"}},
      {"folders match but none holds the executable",
       {{1, "Adobe/Adobe Photoshop 2025/photoshop.txt"}},
       {{2, "Adobe/Adobe Photoshop 2024"}},
       "photoshop",
       std::nullopt,
       std::nullopt,
       {}},
      {"the same name under both roots: the first root's first, listed twice",
       {{1, "Adobe/Adobe Premiere Pro 2024/Adobe Premiere Pro.exe"},
        {2, "Adobe/Adobe Premiere Pro 2024/Adobe Premiere Pro.exe"}},
       {},
       "premiere",
       std::pair{1, "Adobe/Adobe Premiere Pro 2024/Adobe Premiere Pro.exe"},
       "Adobe Premiere Pro 2024",
       {"Adobe Premiere Pro 2024", "Adobe Premiere Pro 2024"}},
      {"a greater name under the second root is tried first",
       {{1, "Adobe/Adobe After Effects 2023/Support Files/AfterFX.exe"},
        {2, "Adobe/Adobe After Effects 2024/Support Files/AfterFX.exe"}},
       {},
       "after-effects",
       std::pair{2, "Adobe/Adobe After Effects 2024/Support Files/AfterFX.exe"},
       "Adobe After Effects 2024",
       {"Adobe After Effects 2024", "Adobe After Effects 2023"}},
      {"a prefix only has to begin the name; files are not candidates",
       {{1, "Adobe/ADOBE ILLUSTRATOR/Support Files/Contents/Windows/Illustrator.exe"},
        {1, "Adobe/Adobe Illustrator 2099"}},
       {{1, "Adobe/Adobe Illustrato"}},
       "illustrator",
       std::pair{1, "Adobe/ADOBE ILLUSTRATOR/Support Files/Contents/Windows/Illustrator.exe"},
       "ADOBE ILLUSTRATOR",
       {"ADOBE ILLUSTRATOR"}},
  };
  for (const auto& c : cases) {
    SoftwareMachine m;
    const auto root = [&](int n) { return n == 1 ? m.pf1 : m.pf2; };
    for (const auto& [r, p] : c.files) m.file(root(r), p);
    for (const auto& [r, p] : c.dirs) m.dir(root(r), p);
    const auto info = entry(detect_software(m.env), c.id);
    EXPECT_EQ(info.installed, c.executable.has_value()) << c.what;
    if (c.executable) {
      EXPECT_EQ(info.executable_path,
                reported(root(c.executable->first) / utf8_to_path(c.executable->second)))
          << c.what;
    }
    EXPECT_EQ(info.version_label, c.label) << c.what;
    EXPECT_EQ(info.available_versions, c.versions) << c.what;
  }
}

TEST(Detection, SubstancePainterPrefersAdobeThenFixedPathsRootByRoot) {
  SoftwareMachine m;
  const auto steam = m.file(m.pf1, "Steam/steamapps/common/Substance Painter/Substance Painter.exe");
  m.file(m.pf2, "Steam/steamapps/common/Substance 3D Painter/Adobe Substance 3D Painter.exe");
  auto info = entry(detect_software(m.env), "substance-painter");
  EXPECT_EQ(info.executable_path, reported(steam));  // the first root's paths before the second's
  EXPECT_EQ(info.version_label, "Installed");
  EXPECT_EQ(info.available_versions, (Versions{"Installed"}));

  const auto adobe = m.file(m.pf2, "Adobe/Adobe Substance 3D Painter/Adobe Substance 3D Painter.exe");
  info = entry(detect_software(m.env), "substance-painter");
  EXPECT_EQ(info.executable_path, reported(adobe));
  EXPECT_EQ(info.version_label, "Adobe Substance 3D Painter");
}

TEST(Detection, ClipStudioFixedPathsOfEveryRootBeforeAnySearch) {
  SoftwareMachine m;
  m.file(m.pf1, "CELSYS/Other/CLIPStudioPaint.exe");
  const auto fixed = m.file(m.local, "Programs/CLIP STUDIO PAINT/CLIPStudioPaint.exe");
  auto info = entry(detect_software(m.env), "clip-studio-paint");
  EXPECT_EQ(info.executable_path, reported(fixed));
  EXPECT_EQ(info.version_label, "PRO / EX");
  EXPECT_EQ(info.available_versions, (Versions{"PRO / EX"}));

  fs::remove(fixed);
  info = entry(detect_software(m.env), "clip-studio-paint");
  EXPECT_EQ(info.executable_path, reported(m.pf1 / "CELSYS" / "Other" / "CLIPStudioPaint.exe"));

  // LOCALAPPDATA is taken unchanged: blanks around it name another folder.
  fs::remove(m.pf1 / "CELSYS" / "Other" / "CLIPStudioPaint.exe");
  m.file(m.local, "Programs/CELSYS/CLIP STUDIO PAINT/CLIPStudioPaint.exe");
  m.env.vars["LOCALAPPDATA"] = " " + path_to_utf8(m.local);
  EXPECT_FALSE(entry(detect_software(m.env), "clip-studio-paint").installed);
  m.env.vars["LOCALAPPDATA"] = path_to_utf8(m.local);
  EXPECT_TRUE(entry(detect_software(m.env), "clip-studio-paint").installed);
}

TEST(Detection, ClipStudioSearchAnyCaseDownToFiveLevels) {
  struct Case {
    std::string below_celsys;
    bool found;
  } cases[] = {
      {"clipstudiopaint.exe", true},
      {"a/b/c/d/e/ClipStudioPaint.EXE", true},
      {"a/b/c/d/e/f/CLIPStudioPaint.exe", false},
      {"a/b/c/d/e/clipstudiopaint.exe.bak", false},
      {"a/xclipstudiopaint.exe", false},
  };
  for (const auto& c : cases) {
    SoftwareMachine m;
    const auto file = m.file(m.pf2, "CELSYS/" + c.below_celsys);
    const auto info = entry(detect_software(m.env), "clip-studio-paint");
    EXPECT_EQ(info.installed, c.found) << c.below_celsys;
    if (c.found) {
      EXPECT_EQ(info.executable_path, reported(file)) << "the name as listed";
    }
  }
}

TEST(Detection, KritaX64BeforePlainUnderOneRootButRootsFirst) {
  SoftwareMachine m;
  const auto plain1 = m.file(m.pf1, "Krita/bin/krita.exe");
  const auto x64_2 = m.file(m.pf2, "Krita (x64)/bin/krita.exe");
  EXPECT_EQ(entry(detect_software(m.env), "krita").executable_path, reported(plain1));
  const auto x64_1 = m.file(m.pf1, "Krita (x64)/bin/krita.exe");
  const auto info = entry(detect_software(m.env), "krita");
  EXPECT_EQ(info.executable_path, reported(x64_1));
  EXPECT_EQ(info.version_label, "Installed");
  EXPECT_EQ(info.available_versions, (Versions{"Installed"}));
  (void)x64_2;
}

TEST(Detection, ZBrushCandidatesFromPrefixesAndTheVendorSearch) {
  {
    SoftwareMachine m;  // three levels below Maxon: that folder is a candidate
    const auto exe = m.file(m.pf1, "Maxon/Suite/2025/ZB Main/ZBrush.exe");
    const auto info = entry(detect_software(m.env), "zbrush");
    EXPECT_EQ(info.executable_path, reported(exe));
    EXPECT_EQ(info.version_label, "ZB Main");
    EXPECT_EQ(info.available_versions, (Versions{"ZB Main"}));
  }
  {
    SoftwareMachine m;  // found by the prefix scan and the search: counted once
    const auto exe = m.file(m.pf1, "Maxon/ZBrush 2024/ZBrush.exe");
    const auto info = entry(detect_software(m.env), "zbrush");
    EXPECT_EQ(info.executable_path, reported(exe));
    EXPECT_EQ(info.available_versions, (Versions{"ZBrush 2024"}));
  }
  {
    SoftwareMachine m;  // name order, not version order
    m.file(m.pf1, "Maxon ZBrush 2025/ZBrush.exe");
    const auto older = m.file(m.pf1, "ZBrush 2023/ZBrush.exe");
    m.file(m.pf2, "Pixologic/ZBrush 2021/ZBrush.exe");
    m.file(m.pf2, "Pixologic/Deep/One/Two/Three/Four/ZBrush.exe");  // five levels below: past the limit
    const auto info = entry(detect_software(m.env), "zbrush");
    EXPECT_EQ(info.executable_path, reported(older));
    EXPECT_EQ(info.available_versions, (Versions{"ZBrush 2023", "ZBrush 2021", "Maxon ZBrush 2025"}));
  }
}

TEST(Detection, ZBrushPathIsWrittenAsZBrushExe) {
  SoftwareMachine m;
  m.file(m.pf1, "Maxon/ZBrush 2024/zbrush.EXE");
  const auto info = entry(detect_software(m.env), "zbrush");
#ifdef _WIN32
  // Windows finds the file whatever its case; the path keeps the spelling of
  // the rule.
  EXPECT_TRUE(info.installed);
  EXPECT_EQ(info.executable_path, reported(m.pf1 / "Maxon" / "ZBrush 2024" / "ZBrush.exe"));
#else
  // A case-sensitive file system has no ZBrush.exe there.
  EXPECT_FALSE(info.installed);
  EXPECT_TRUE(info.available_versions.empty());
#endif
}

#ifndef _WIN32
TEST(Detection, FolderNamesThatAreNotUnicode) {
  SoftwareMachine m;
  m.file(m.pf1, "Adobe/Adobe Photoshop 2025 \xff/Photoshop.exe");
  m.dir(m.pf1, "Adobe/Adobe Photoshop 2024");
  m.file(m.pf1, "Blender Foundation/Blender 4.\xff/blender.exe");  // empty name: no install
  const auto all = detect_software(m.env);
  const auto& ps = entry(all, "photoshop");
  EXPECT_TRUE(ps.installed);
  EXPECT_FALSE(ps.version_label);
  EXPECT_EQ(ps.available_versions, (Versions{"Adobe Photoshop 2024"}));
  EXPECT_EQ(ps.executable_path, path_to_utf8(m.pf1) + "/Adobe/Adobe Photoshop 2025 \uFFFD/Photoshop.exe");
  EXPECT_FALSE(entry(all, "blender").installed);
}

TEST(Detection, LinksAreFollowedAndBrokenOnesContributeNothing) {
  SoftwareMachine m;
  const auto real = m.file(m.temp.path(), "elsewhere/krita.exe");
  m.dir(m.pf1, "Krita (x64)/bin");
  fs::create_symlink(m.temp.path() / "missing", m.pf1 / "Krita (x64)" / "bin" / "krita.exe");
  m.dir(m.pf2, "Krita/bin");
  fs::create_symlink(real, m.pf2 / "Krita" / "bin" / "krita.exe");
  const auto target = m.dir(m.temp.path(), "celsys-target/x");
  m.file(target, "CLIPSTUDIOPAINT.exe");
  m.dir(m.pf1, "CELSYS");
  fs::create_directory_symlink(target.parent_path(), m.pf1 / "CELSYS" / "linked");
  const auto all = detect_software(m.env);
  EXPECT_EQ(entry(all, "krita").executable_path, reported(m.pf2 / "Krita" / "bin" / "krita.exe"));
  EXPECT_EQ(entry(all, "clip-studio-paint").executable_path,
            reported(m.pf1 / "CELSYS" / "linked" / "x" / "CLIPSTUDIOPAINT.exe"));
}
#endif

TEST(FolderSearch, StopsAtTheLimitAndSearchesTheLastListedFolderFirst) {
  testing::TempDir dir;
  testing::write_bytes(dir.path() / "a" / "tool.exe", "1");
  testing::write_bytes(dir.path() / "b" / "c" / "TOOL.EXE", "2");
  const auto found = find_executable_below(dir.path(), "tool.exe", 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->parent_path(), dir.path() / "a");  // b/c is two levels down
  EXPECT_FALSE(find_executable_below(dir.path() / "a" / "tool.exe", "tool.exe", 3));  // not a folder
  EXPECT_FALSE(find_executable_below(dir.path() / "none", "tool.exe", 3));
  EXPECT_TRUE(find_executable_below(dir.path(), "TOOL.exe", 2));
  EXPECT_FALSE(find_executable_below(dir.path(), "tool.ex", 5));
}

}  // namespace
}  // namespace varneo::software
