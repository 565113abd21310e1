// Required Blender versions, version texts of install folders, version keys
// and the two orders of install folders and Blender installs.
#include <gtest/gtest.h>

#include "common/paths.h"
#include "software/blender_installs.h"
#include "software/blender_version.h"
#include "software/install_orders.h"

namespace varneo::software {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFormat =
    "La version Blender du projet doit être au format major.minor, par exemple 5.2.";

TEST(RequiredBlenderVersion, NormalisesOrRefuses) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> normalised;  // when accepted
    bool refused = false;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"\u3000\u00a0", std::nullopt},  // Unicode blanks count too
      {"5.2", "5.2"},
      {" \t5.2\t ", "5.2"},
      {"05.02", "5.2"},
      {"4.02", "4.2"},
      {"4294967295.0", "4294967295.0"},
      {"4294967296.1", "0.1"},
      {"99999999999999999999.7", "0.7"},
      {"5", {}, true},
      {"5.", {}, true},
      {".2", {}, true},
      {"5.2.1", {}, true},
      {"5.x", {}, true},
      {"+5.2", {}, true},
      {"5 .2", {}, true},
      {"5..2", {}, true},
      {"\u0665.2", {}, true},  // an Arabic-Indic digit is not an ASCII digit
  };
  for (const auto& c : cases) {
    const auto result = parse_required_blender_version(c.given);
    const std::string label = c.given.value_or("<absent>");
    if (c.refused) {
      EXPECT_EQ(result ? std::string("accepted") : result.error(), kFormat) << label;
    } else {
      ASSERT_TRUE(result) << label << ": " << result.error();
      EXPECT_EQ(*result, c.normalised) << label;
    }
  }
}

TEST(VersionTexts, LeadingRunAndKeys) {
  const std::pair<std::string, std::string> leading[] = {
      {"4.2 LTS", "4.2"},  {"4.2.1", "4.2.1"}, {"4.2-rc1", "4.2"}, {"4,2", "4"},
      {"Version 4.2", ""}, {"..", ".."},       {"", ""},
  };
  for (const auto& [text, run] : leading) EXPECT_EQ(leading_version_text(text), run) << text;

  struct KeyCase {
    std::string text;
    VersionKey key;
  } keys[] = {
      {"4.2", {4, 2, 0}},   {"4..2", {4, 2, 0}}, {"4.x.2", {4, 2, 0}},     {"4.2.1.7", {4, 2, 1}},
      {"..", {0, 0, 0}},    {".", {0, 0, 0}},    {"+4.+2", {4, 2, 0}},     {"4.4294967296.3", {4, 3, 0}},
      {"4.10", {4, 10, 0}}, {"", {0, 0, 0}},     {"007.08.09", {7, 8, 9}},
  };
  for (const auto& c : keys) {
    const VersionKey got = version_key(c.text);
    EXPECT_TRUE(got == c.key) << c.text << " -> " << got.major << "." << got.minor << "." << got.patch;
  }
}

std::vector<std::string> names(const std::vector<fs::path>& dirs) {
  std::vector<std::string> out;
  for (const auto& d : dirs) out.push_back(path_to_utf8(d.filename()) + "@" + path_to_utf8(d.parent_path()));
  return out;
}

TEST(InstallOrders, FoldersDescendByLowerCasedNameInByteOrderAndKeepTies) {
  std::vector<fs::path> dirs = {"r1/Adobe Photoshop 2024", "r1/Adobe Photoshop 2025",
                                "r2/ADOBE PHOTOSHOP 2024", "r1/Adobe Photoshop CC 2019",
                                "r2/Adobe Photoshop",      utf8_to_path("r1/Adobe Photoshop \u00c9")};
  small_sort_install_dirs(dirs);
  EXPECT_EQ(names(dirs), (std::vector<std::string>{
                             "Adobe Photoshop \u00c9@r1",  // bytes above ASCII, not folded
                             "Adobe Photoshop CC 2019@r1", "Adobe Photoshop 2025@r1",
                             "Adobe Photoshop 2024@r1", "ADOBE PHOTOSHOP 2024@r2", "Adobe Photoshop@r2"}));
  EXPECT_FALSE(install_dir_sorts_before("a/x", "b/X"));
  EXPECT_FALSE(install_dir_sorts_before("b/X", "a/x"));
}

TEST(InstallOrders, LongListsSortAsShortOnes) {
  // Past the insertion limit the merge sort must give the same stable order.
  std::vector<fs::path> dirs;
  for (int i = 0; i < 45; ++i)
    dirs.push_back(fs::path("root" + std::to_string(i)) / ("ZBrush " + std::to_string(i % 4)));
  auto expected = dirs;
  std::stable_sort(expected.begin(), expected.end(), install_dir_sorts_before);
  small_sort_install_dirs(dirs);
  EXPECT_EQ(names(dirs), names(expected));
  EXPECT_EQ(dirs.front(), fs::path("root3") / "ZBrush 3");
  EXPECT_EQ(dirs.back(), fs::path("root44") / "ZBrush 0");

  std::vector<BlenderInstall> installs;
  for (int i = 0; i < 30; ++i)
    installs.push_back({i % 3 == 0 ? "4.2" : i % 3 == 1 ? "4.10" : "4.2.0", "exe" + std::to_string(i)});
  stable_sort_blender_installs(installs);
  EXPECT_EQ(installs[0].executable, "exe1");
  EXPECT_EQ(installs[9].executable, "exe28");
  // 4.2 and 4.2.0 tie: found order is kept across both texts.
  EXPECT_EQ(installs[10].executable, "exe0");
  EXPECT_EQ(installs[11].executable, "exe2");
  EXPECT_EQ(installs[29].executable, "exe29");
}

TEST(InstallOrders, BlenderInstallsNewestFirstByNumbers) {
  std::vector<BlenderInstall> installs = {{"4.2", "a"},   {"4.9", "b"}, {"4.2.1", "c"}, {"4.10", "d"},
                                          {"4.2.0", "e"}, {".", "f"},   {"10.0", "g"}};
  stable_sort_blender_installs(installs);
  std::string order;
  for (const auto& i : installs) order += i.executable.string();
  EXPECT_EQ(order, "gdbcaef");
}

}  // namespace
}  // namespace varneo::software
