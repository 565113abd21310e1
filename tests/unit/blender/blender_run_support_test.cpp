#include <gtest/gtest.h>

#include <string>

#include "blender/blender_errors.h"
#include "blender/blender_output.h"
#include "blender/blender_paths.h"
#include "blender/embedded_scripts.h"

namespace varneo::blender {
namespace {

constexpr std::string_view kNoDetail = "Aucun détail Blender disponible.";
constexpr std::string_view kInvalidPath = "Chemin relatif Work File invalide.";
constexpr std::string_view kSameFolder = "Impossible de calculer le chemin relatif Blender de cet Input.";

TEST(BlenderRelativePath, FromTheWorkFilesFolderToTheTarget) {
  struct Case {
    std::string work_file, target, answer;
  } cases[] = {
      {"shots/sh010/anim.blend", "shots/sh010/inputs/char.blend", "//inputs/char.blend"},
      {"Work/anim.blend", "Publish/char.blend", "//../Publish/char.blend"},
      {"SHOTS/sh010/anim.blend", "shots/sh010/lib/x.blend", "//lib/x.blend"},
      {"SHOTS/SH010/anim.blend", "shots/sh010/Lib/X.blend", "//Lib/X.blend"},
      {"anim.blend", "char.blend", "//char.blend"},
      {"a/b/anim.blend", "a", "//.."},
      {"a\\b\\anim.blend", "a/c/x.blend", "//../c/x.blend"},
      {" /a/b/anim.blend/ ", "\\a\\x.blend", "//../x.blend"},
      // Only ASCII letters fold: É and é are different folders.
      {"É/anim.blend", "é/x.blend", "//../é/x.blend"},
      {"a/b/anim.blend", "a/b", std::string(kSameFolder)},
      {"a/B/anim.blend", "A/b", std::string(kSameFolder)},
      {"anim.blend", "a/../x.blend", std::string(kInvalidPath)},
      {"", "x.blend", std::string(kInvalidPath)},
      {"a/anim.blend", "", std::string(kInvalidPath)},
      {"C:/anim.blend", "x.blend", std::string(kInvalidPath)},
  };
  for (const auto& c : cases) {
    const auto got = blender_relative_path(c.work_file, c.target);
    EXPECT_EQ(got ? *got : got.error(), c.answer) << c.work_file << " -> " << c.target;
  }
}

TEST(BlenderOutputSummary, CollapsesWhiteSpaceOfTheLastCharacters) {
  struct Case {
    std::string name, bytes, summary;
  } cases[] = {
      {"empty", "", std::string(kNoDetail)},
      {"only white space", " \t\r\n\r\n \xC2\xA0\xE3\x80\x80", std::string(kNoDetail)},
      {"CR LF between lines", "Error: first\r\nsecond line\r\n", "Error: first second line"},
      {"runs of any white space",
       "  a \t\t b\xE2\x80\xA8\x0B"
       "c  ",
       "a b c"},
      {"invalid bytes", "bad \xFF\xFE end \xE2\x82", "bad \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_blender_output(c.bytes), c.summary) << c.name;
}

TEST(BlenderOutputSummary, KeepsTheLast1600CharactersBeforeCollapsing) {
  // 5000 characters: the tail of 1600 starts inside the run of blanks, which
  // then disappears at the front.
  const std::string head(3000, 'h');
  const std::string blanks(1000, ' ');
  const std::string tail(1000, 'e');
  EXPECT_EQ(summarize_blender_output(head + blanks + tail), tail);

  // Characters, not bytes: 1700 two-byte "é" keep 1600 of them.
  std::string accents;
  for (int i = 0; i < 1700; ++i) accents += "é";
  EXPECT_EQ(summarize_blender_output("x" + accents), accents.substr(200));

  // An invalid sequence counts as one character.
  const std::string invalid = "\xFF" + std::string(1599, 'a');
  EXPECT_EQ(summarize_blender_output("zz" + invalid), "\xEF\xBF\xBD" + std::string(1599, 'a'));
}

TEST(BlenderErrors, TextsAroundTheirCause) {
  EXPECT_EQ(blender_missing_error(), "Blender n'est pas détecté sur cette machine.");
  EXPECT_EQ(blender_work_file_name_error(), "Nom de Work File Blender invalide.");
  EXPECT_EQ(blender_template_error("E at line 1 column 2"),
            "Impossible de préparer le template Blender: E at line 1 column 2");
  EXPECT_EQ(blender_launch_error("No such file or directory (os error 2)"),
            "Impossible de lancer Blender pour créer le Work File: No such file or directory (os error 2)");
  EXPECT_EQ(collections_parse_error("expected value at line 1 column 1"),
            "Varneo n'a pas pu lire la liste des Collections Blender: expected value at line 1 column 1");
  EXPECT_EQ(collections_launch_error("Access is denied. (os error 5)"),
            "Impossible de lancer Blender pour inspecter ce Publish: Access is denied. (os error 5)");
}

// The script reaches Blender byte for byte and carries no request value: the
// values come from the environment only.
TEST(WorkFileScript, EmbeddedAsWrittenAndReadsOnlyTheEnvironment) {
  EXPECT_TRUE(embedded::kWorkFileScript.starts_with("# Makes a new Blender Work File"));
  EXPECT_TRUE(embedded::kWorkFileScript.ends_with("bpy.ops.wm.save_as_mainfile(filepath=save_path)\n"));
  EXPECT_EQ(embedded::kWorkFileScript.find('\0'), std::string_view::npos);
  EXPECT_NE(embedded::kWorkFileScript.find("os.environ[\"VARNEO_WORK_FILE\"]"), std::string_view::npos);
  EXPECT_NE(embedded::kWorkFileScript.find("os.environ[\"VARNEO_WORK_FILE_SAVE\"]"), std::string_view::npos);
  EXPECT_NE(embedded::kWorkFileScript.find("os.environ[\"VARNEO_WORKFILE_TEMPLATE\"]"),
            std::string_view::npos);
}

}  // namespace
}  // namespace varneo::blender
