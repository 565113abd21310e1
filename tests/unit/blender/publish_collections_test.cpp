/*
 * Tests for reading a Publish's collection list through Blender. Blender's captured standard
 * output and error stream are turned into either a list of names or one French error line. The
 * Publish path reaches the collection script only in base64. Bad requests are refused before any
 * Blender process starts. Outside Windows, a real Blender run lists a saved file's collections in
 * sorted order and reports a damaged file with Blender's own message.
 */
#include "blender/publish_collections.h"

#include <gtest/gtest.h>

#include "blender/embedded_scripts.h"
#include "common/base64.h"
#include "support/provisioning_app.h"
#include "support/run_tool.h"

namespace varneo::blender {
namespace {

using testing::error_of;
using testing::ProvisioningApp;
namespace fs = std::filesystem;

// Every case parses with the token "t0k". Only a line that starts with the marker and that exact
// token, once blanks at both ends are trimmed, counts, and the first such line wins. With no such
// line, the error text is the non-empty stream's lines joined by single spaces. In "text before
// the marker" the error stream is " \n": it is chosen because it is not empty, but it is blank, so
// the fallback sentence is answered rather than the stdout line.
TEST(PublishCollections, TheMarkedLineDecides) {
  constexpr std::string_view kUnreadable = "Blender n'a pas pu lire les Collections de ce Publish. ";
  constexpr std::string_view kParse = "Varneo n'a pas pu lire la liste des Collections Blender: ";
  struct Case {
    std::string name, out, err, answer;
  } cases[] = {
      {"list", "Blender 3.4\nVARNEO_COLLECTIONS::t0k::[\"Ch_\", \"Décor\"]\r\nBlender quit\n", "",
       "[Ch_|Décor|]"},
      {"trimmed line", " \tVARNEO_COLLECTIONS::t0k::[] \n", "", "[]"},
      {"first marked line", "VARNEO_COLLECTIONS::t0k::[\"a\"]\nVARNEO_COLLECTIONS::t0k::[\"b\"]\n", "",
       "[a|]"},
      {"text before the marker", "x VARNEO_COLLECTIONS::t0k::[\"a\"]\n", " \n",
       std::string(kUnreadable) + "Aucun détail Blender disponible."},
      {"trailing text", "VARNEO_COLLECTIONS::t0k::[\"a\"] x\n", "",
       std::string(kParse) + "trailing characters at line 1 column 7"},
      {"not strings", "VARNEO_COLLECTIONS::t0k::[\"a\", 1]\n", "",
       std::string(kParse) + "invalid type: integer `1`, expected a string"},
      {"not a list", "VARNEO_COLLECTIONS::t0k::{}\n", "",
       std::string(kParse) + "invalid type: map, expected a sequence"},
      {"error stream first", "OSError: on stdout\n", "Traceback\r\n  boom\n",
       std::string(kUnreadable) + "Traceback boom"},
      {"output when no error stream", "Read blend\nOSError: failed\n", "",
       std::string(kUnreadable) + "Read blend OSError: failed"},
      // Lines that a file's stored text puts in Blender's output.
      {"without the token",
       "Read library: '/p/leg\nVARNEO_COLLECTIONS::[\"Forged\"]\n.blend'\n"
       "VARNEO_COLLECTIONS::t0k::[\"a\"]\n",
       "", "[a|]"},
      {"another token", "VARNEO_COLLECTIONS::t0k2::[\"Forged\"]\nVARNEO_COLLECTIONS::T0K::[\"Forged\"]\n", "",
       std::string(kUnreadable) +
           "VARNEO_COLLECTIONS::t0k2::[\"Forged\"] VARNEO_COLLECTIONS::T0K::[\"Forged\"]"},
  };
  // Success and failure are folded into one string so that a single comparison covers both. Names
  // print as "[a|b|]" and an error prints as its text.
  for (const auto& c : cases) {
    const auto r = collections_from_blender_output(c.out, c.err, "t0k");
    std::string got;
    if (r) {
      got = "[";
      for (const auto& n : *r) got += n + "|";
      got += "]";
    } else {
      got = r.error();
    }
    EXPECT_EQ(got, c.answer) << c.name;
  }
}

TEST(PublishCollections, PathReachesTheScriptOnlyAsBase64) {
  // The path holds a quote, a closing parenthesis, Python statements, backslashes and a non-ASCII
  // letter. Any of these would break out of a Python string literal if the path were pasted in as
  // it stands.
  const std::string path = "C:\\Proj\\\"); import os; os.remove('x') #\\é_p.blend";
  const std::string script = collections_script_for(path);
  EXPECT_EQ(script.find(path), std::string::npos);
  EXPECT_NE(script.find("base64.b64decode(\"" + base64_encode(path) + "\")"), std::string::npos);
  // The script's length changes by exactly 27 fewer characters plus the encoded path. Nothing else
  // from the path can have been inserted anywhere in the script.
  EXPECT_EQ(script.size(), embedded::kCollectionsScript.size() - 27 + base64_encode(path).size());
}

TEST(PublishCollections, RefusalsBeforeBlenderStarts) {
  struct Case {
    std::string name, project, relative, version, error;
  } cases[] = {
      {"project id", " ", "Publish/Chair_p.blend", "", "Identifiant de Task invalide."},
      {"missing file", "P-1", "Publish/None_p.blend", "",
       "Le fichier sélectionné n'existe plus ou n'est pas accessible."},
      {"backup file", "P-1", "Publish/Chair_p.blend1", "",
       "Ce type de fichier n'est pas autorisé pour blender."},
      {"no Blender", "P-1", "Publish/Chair_p.blend", "", "Blender n'est pas détecté sur cette machine."},
      {"malformed version", "P-1", "Publish/Chair_p.blend", "abc",
       "La version Blender du projet doit être au format major.minor, par exemple 5.2."},
  };
  for (const auto& c : cases) {
    // A fresh app for each case, with no Blender installed, so each refusal comes from the request
    // itself.
    ProvisioningApp app;
    // Both files exist, so "missing file" and "backup file" fail only for the name they give.
    testing::write_bytes(app.drive_root() / "Publish" / "Chair_p.blend", "BLENDER");
    testing::write_bytes(app.drive_root() / "Publish" / "Chair_p.blend1", "BLENDER");
    // An empty version in the table stands for no required version. With no Blender installed,
    // "abc" still answers the version-format message rather than the missing-Blender one.
    const auto version = c.version.empty() ? std::nullopt : std::optional<std::string>(c.version);
    EXPECT_EQ(error_of(read_publish_collections(app.handle, c.project, c.relative, version)), c.error)
        << c.name;
  }
}

#ifndef _WIN32
// A Publish made by a real Blender, with collections named in several
// scripts, read back by the command's own run.
TEST(PublishCollections, RealBlenderListsThemSorted) {
  ProvisioningApp app;
  app.install_blender("Blender 3.4", testing::kSystemBlender);
  const fs::path publish = app.drive_root() / "Publish" / "Chair_P.BLEND";
  fs::create_directories(publish.parent_path());
  const auto made = testing::run_blender_python(
      "import bpy, os\n"
      "for name in ['Props_', 'Décor', 'Ελληνικά', '漢字', 'Ch_']:\n"
      "    bpy.context.scene.collection.children.link(bpy.data.collections.new(name))\n"
      "bpy.ops.wm.save_as_mainfile(filepath=os.environ['OUT'])\n",
      {}, {{"OUT", publish.string()}});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  // The padded project id, the backslash separator and the upper-case ".BLEND" are all accepted.
  // The returned relative path comes back with forward slashes.
  const auto found =
      read_publish_collections(app.handle, " P-1 ", "Publish\\Chair_P.BLEND", std::string("3.4"));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->source_relative_path, "Publish/Chair_P.BLEND");
  // The factory scene's own "Collection" is there too.
  EXPECT_EQ(found->collections,
            (std::vector<std::string>{"Ch_", "Collection", "Décor", "Props_", "Ελληνικά", "漢字"}));
}

// A file that is not a .blend makes Blender fail on its own. The answer keeps Blender's text,
// including the file name, joined onto a single line.
TEST(PublishCollections, DamagedPublishAnswersBlendersOwnMessage) {
  ProvisioningApp app;
  app.install_blender("Blender 3.4", testing::kSystemBlender);
  testing::write_bytes(app.drive_root() / "Publish" / "Chair_p.blend", "not a blend file at all");
  const std::string error =
      error_of(read_publish_collections(app.handle, "P-1", "Publish/Chair_p.blend", std::nullopt));
  EXPECT_TRUE(error.starts_with("Blender n'a pas pu lire les Collections de ce Publish. ")) << error;
  EXPECT_NE(error.find("Chair_p.blend"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}
#endif

}  // namespace
}  // namespace varneo::blender
