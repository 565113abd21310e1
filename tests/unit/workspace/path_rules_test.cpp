#include "workspace/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace varneo::workspace {
namespace {

constexpr auto W = PathFlavour::Windows;
constexpr auto P = PathFlavour::Posix;

TEST(PathRules, FinalComponentIgnoresTrailingSeparatorsAndDots) {
  struct Case {
    PathFlavour flavour;
    std::string path;
    std::optional<std::string> name;
  } cases[] = {
      {W, "C:\\Users\\Ana\\shot.blend", "shot.blend"},
      {W, "C:/Users/Ana/shot.blend", "shot.blend"},
      {W, "C:\\Projects\\Film\\", "Film"},
      {W, "C:\\Projects\\Film\\.", "Film"},
      {W, "C:\\Projects\\..", std::nullopt},
      {W, "C:\\", std::nullopt},
      {W, "C:", std::nullopt},
      {W, "D:file.psd", "file.psd"},
      {W, "\\\\server\\share", std::nullopt},
      {W, "\\\\server\\share\\", std::nullopt},
      {W, "\\\\server\\share\\Drive", "Drive"},
      {W, "\\\\?\\C:\\", std::nullopt},
      {W, "\\\\?\\C:\\Mon Drive\\Film", "Film"},
      {W, "\\\\?\\UNC\\server\\share\\x.psd", "x.psd"},
      {W, "relative\\a.psd", "a.psd"},
      {W, "", std::nullopt},
      {W, ".", std::nullopt},
      {P, "/home/ana/shot.blend", "shot.blend"},
      {P, "/home/ana/Film/", "Film"},
      {P, "/home/ana/Film/.", "Film"},
      {P, "/home/ana/..", std::nullopt},
      {P, "/", std::nullopt},
      {P, "a\\b.psd", "a\\b.psd"},  // a backslash is part of a POSIX name
      {P, "C:", "C:"},
  };
  for (const auto& c : cases) {
    const auto got = final_component(c.path, c.flavour);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.name) << c.path;
  }
}

TEST(PathRules, AncestorsRunFromTheFolderToItsRoot) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(self_and_ancestors("C:\\Drive\\Film\\01\\", W),
            (V{"C:\\Drive\\Film\\01", "C:\\Drive\\Film", "C:\\Drive", "C:\\"}));
  EXPECT_EQ(self_and_ancestors("\\\\srv\\share\\a", W), (V{"\\\\srv\\share\\a", "\\\\srv\\share\\"}));
  EXPECT_EQ(self_and_ancestors("/home/ana/Film", P), (V{"/home/ana/Film", "/home/ana", "/home", "/"}));
  EXPECT_EQ(self_and_ancestors("a/b/..", P), (V{"a/b/..", "a/b", "a"}));
}

TEST(PathRules, JoinAddsOneSeparatorOfTheFlavour) {
  const std::vector<std::string> segs = {"02_PRODUCTION", "shot.blend"};
  EXPECT_EQ(join_path("C:\\Drive\\Film", segs, W), "C:\\Drive\\Film\\02_PRODUCTION\\shot.blend");
  EXPECT_EQ(join_path("C:\\Drive\\Film\\", segs, W), "C:\\Drive\\Film\\02_PRODUCTION\\shot.blend");
  EXPECT_EQ(join_path("G:/", segs, W), "G:/02_PRODUCTION\\shot.blend");
  EXPECT_EQ(join_path("G:", segs, W), "G:02_PRODUCTION\\shot.blend");
  EXPECT_EQ(join_path("/drive/Film", segs, P), "/drive/Film/02_PRODUCTION/shot.blend");
  EXPECT_EQ(join_path("/", segs, P), "/02_PRODUCTION/shot.blend");
}

TEST(PathRules, RelativeTextComparesWholeComponents) {
  struct Case {
    PathFlavour flavour;
    std::string root, file;
    std::optional<std::string> relative;
  } cases[] = {
      {W, "\\\\?\\C:\\Drive\\Film", "\\\\?\\C:\\Drive\\Film\\02_PRODUCTION\\shot.blend",
       "02_PRODUCTION/shot.blend"},
      {W, "\\\\?\\C:\\Drive\\Film\\", "\\\\?\\C:\\Drive\\Film\\a.psd", "a.psd"},
      {W, "\\\\?\\c:\\Drive", "\\\\?\\C:\\Drive\\a.psd", "a.psd"},       // volume letters ignore case
      {W, "\\\\?\\C:\\drive", "\\\\?\\C:\\Drive\\a.psd", std::nullopt},  // names do not
      {W, "\\\\?\\C:\\Drive\\Film", "\\\\?\\C:\\Drive\\Film2\\a.psd", std::nullopt},
      {W, "\\\\?\\C:\\Drive\\Film", "\\\\?\\C:\\Drive\\Film", std::nullopt},  // the root itself
      {W, "\\\\?\\C:\\Drive\\Film", "\\\\?\\D:\\Drive\\Film\\a.psd", std::nullopt},
      {W, "\\\\?\\C:\\", "\\\\?\\C:\\a\\b.psd", "a/b.psd"},
      {P, "/drive/Film", "/drive/Film/02_PRODUCTION/shot.blend", "02_PRODUCTION/shot.blend"},
      {P, "/drive/Film", "/drive/Filmography/a.psd", std::nullopt},
      {P, "/drive/Film", "/drive", std::nullopt},
      {P, "/", "/a.psd", "a.psd"},
      {P, "/drive/Film", "/drive/Film/odd\\name.psd", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_text_under(c.root, c.file, c.flavour), c.relative) << c.file;
}

TEST(PathRules, RelativeWorkFilePathsAreTrimmedSegmentsThatStayInside) {
  struct Case {
    std::string in;
    std::optional<std::string> text;
  } cases[] = {
      {"02_PRODUCTION/shot.blend", "02_PRODUCTION/shot.blend"},
      {"  / 02_PRODUCTION \\ sub / shot v2.blend /  ", "02_PRODUCTION/sub/shot v2.blend"},
      {"/\\a\\b", "a/b"},  // slashes, then backslashes
      {"\xE3\x80\x80 a\xC2\xA0/\xE2\x80\xA8"
       "b.psd\xC2\x85",
       "a/b.psd"},                                 // Unicode blanks trimmed
      {"a/\xC2\xA0\xE2\x80\x83/b", std::nullopt},  // a segment of blanks only
      {"\\/a", std::nullopt},                      // the slash stays and leaves an empty first segment
      {"a//b", std::nullopt},
      {"a/   /b", std::nullopt},
      {"a/./b", std::nullopt},
      {"a/ .. /b", std::nullopt},
      {"..", std::nullopt},
      {"C:/Windows/x.psd", std::nullopt},
      {"a/b:c", std::nullopt},
      {std::string("a/b\0c", 5), std::nullopt},
      {"", std::nullopt},
      {" /\\/ ", std::nullopt},
      {std::string(1600, 'a'), std::string(1600, 'a')},
      {"/" + std::string(1600, 'a') + "/", std::string(1600, 'a')},
      {std::string(1601, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = validate_work_file_relative_path(c.in);
    if (c.text) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(got->text(), *c.text);
    } else {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error(), "Chemin relatif Work File invalide.");
    }
  }
}

TEST(PathRules, PlainWindowsPathOnlyWhereItNamesTheSameFile) {
  const std::string long_name(250, 'a');
  struct Case {
    std::string path, plain;  // plain empty: the path stays as it is
  } cases[] = {
      {"\\\\?\\C:\\users\\root\\Google Drive\\Mon Drive\\shot.psd",
       "C:\\users\\root\\Google Drive\\Mon Drive\\shot.psd"},
      {"\\\\?\\z:\\", "z:\\"},
      {"\\\\?\\C:\\Film\\", "C:\\Film\\"},
      {"\\\\?\\UNC\\server\\share\\Film\\a.kra", "\\\\server\\share\\Film\\a.kra"},
      {"\\\\?\\UNC\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\" + long_name + "\\bbbb\xC3\xA9", "C:\\" + long_name + "\\bbbb\xC3\xA9"},  // 259 units
      {"\\\\?\\C:\\\xC3\xA9t\xC3\xA9\\icon.d\\comx\\COM0\\LPT10\\nul_",
       "C:\\\xC3\xA9t\xC3\xA9\\icon.d\\comx\\COM0\\LPT10\\nul_"},
      // Already plain, or not a drive or UNC path.
      {"C:\\Film\\a.kra", ""},
      {"\\\\server\\share\\a.kra", ""},
      {"/home/artist/a.kra", ""},
      {"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\Film\\a.kra", ""},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a.kra", ""},
      {"\\\\.\\C:\\a.kra", ""},
      {"\\\\?\\C:", ""},
      {"\\\\?\\C:a.kra", ""},
      {"\\\\?\\UNC\\server", ""},
      {"\\\\?\\UNC\\server\\", ""},
      {"\\\\?\\UNC\\\\share\\a", ""},
      // 260 UTF-16 units or more in the plain form (an astral letter counts two).
      {"\\\\?\\C:\\" + long_name + "\\" + std::string(6, 'b'), ""},
      {"\\\\?\\C:\\" + long_name + "\\bbbb\xF0\x9F\x8E\xAC", ""},
      // Components the plain form's parsing changes or refuses.
      {"\\\\?\\C:\\Film\\.\\a.kra", ""},
      {"\\\\?\\C:\\Film\\..\\a.kra", ""},
      {"\\\\?\\C:\\Film\\a.kra.", ""},
      {"\\\\?\\C:\\Film \\a.kra", ""},
      {"\\\\?\\C:\\Film\\\\a.kra", ""},
      {"\\\\?\\C:\\Film\\CON", ""},
      {"\\\\?\\C:\\Film\\nul.tar.gz", ""},
      {"\\\\?\\C:\\Film\\Aux .txt", ""},
      {"\\\\?\\C:\\prn\\a.kra", ""},
      {"\\\\?\\C:\\Film\\com1.kra", ""},
      {"\\\\?\\C:\\Film\\LPT9", ""},
      {"\\\\?\\UNC\\server\\NUL\\a.kra", ""},
      {"\\\\?\\C:\\Film\\a<b", ""},
      {"\\\\?\\C:\\Film\\a>b", ""},
      {"\\\\?\\C:\\Film\\a:stream", ""},
      {"\\\\?\\C:\\Film\\a\"b", ""},
      {"\\\\?\\C:\\Film/a.kra", ""},
      {"\\\\?\\C:\\Film\\a|b", ""},
      {"\\\\?\\C:\\Film\\a?b", ""},
      {"\\\\?\\C:\\Film\\a*b", ""},
      {"\\\\?\\C:\\Film\\a\tb", ""},
      {"\\\\?\\UNC\\ser|ver\\share\\a", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plain_windows_path(c.path), c.plain.empty() ? c.path : c.plain) << c.path;
}

}  // namespace
}  // namespace varneo::workspace
