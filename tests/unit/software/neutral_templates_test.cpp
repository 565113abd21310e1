#include "software/neutral_templates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../workspace/workspace_fixture.h"
#include "common/text.h"
#include "platform/os_error.h"
#include "support/hex.h"
#include "support/run_tool.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace varneo::software {
namespace {

using varneo::testing::read_bytes;
using varneo::testing::TempDir;
using varneo::testing::write_bytes;
namespace fs = std::filesystem;

constexpr std::string_view kObjText =
    "# Varneo neutral starter mesh\no Varneo_Base\n"
    "v -1.0 -1.0 -1.0\nv 1.0 -1.0 -1.0\nv 1.0 1.0 -1.0\nv -1.0 1.0 -1.0\n"
    "v -1.0 -1.0 1.0\nv 1.0 -1.0 1.0\nv 1.0 1.0 1.0\nv -1.0 1.0 1.0\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 5 8 4 1\n";

struct Writer {
  std::string_view file;
  Result<void> (*write)(const fs::path&);
  std::string_view error_text;
};
const Writer kWriters[] = {
    {"base.obj", write_neutral_obj, kNeutralObjErrorText},
    {"paint.psd", write_neutral_psd, kNeutralPsdErrorText},
    {"cut.xml", write_neutral_premiere_project, kNeutralPremiereErrorText},
};

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int os_code_missing_folder() {
#ifdef _WIN32
  return 3;  // ERROR_PATH_NOT_FOUND
#else
  return ENOENT;
#endif
}

TEST(NeutralTemplates, ObjIsTheSixteenLineCube) {
  TempDir dir;
  const fs::path target = dir.path() / "base.obj";
  ASSERT_TRUE(write_neutral_obj(target));
  EXPECT_EQ(read_bytes(target), kObjText);
  EXPECT_EQ(std::count(kObjText.begin(), kObjText.end(), '\n'), 16);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"base.obj"});
}

TEST(NeutralTemplates, PsdIsAFlatWhiteRgbDocument) {
  TempDir dir;
  const fs::path target = dir.path() / "paint.psd";
  ASSERT_TRUE(write_neutral_psd(target));
  const std::string bytes = read_bytes(target);
  ASSERT_EQ(bytes.size(), 6'220'840u);
  EXPECT_EQ(testing::to_hex(std::string_view(bytes).substr(0, 40)),
            "3842505300010000000000000003000004380000078000080003" + std::string(28, '0'));
  EXPECT_EQ(bytes.find_first_not_of('\xFF', 40), std::string::npos);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"paint.psd"});
#ifndef _WIN32
  const auto identify =
      testing::run_tool("identify", {"-format", "%w %h %z %[channels] %[colorspace]", target.string()});
  ASSERT_EQ(identify.exit_code, 0) << identify.err << identify.start_error;
  EXPECT_EQ(identify.out, "1920 1080 8 srgb sRGB") << identify.err;
#endif
}

TEST(NeutralTemplates, PremiereProjectIsNamedByItsEscapedStem) {
  struct Case {
    fs::path target;
    std::string name;
  } cases[] = {
      {"w/Cut_010.xml", "Cut_010"},
      {"w/two.dots.xml", "two.dots"},
      {"w/.xml", ".xml"},
      {"w/no_extension", "no_extension"},
      {"w/a&b<c>d\"e'f&amp;.xml", "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;"},
      {"/", "Varneo Work File"},
#ifndef _WIN32
      {"w/bad\xFF.xml", "Varneo Work File"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(premiere_project_name(c.target), c.name) << c.target;

  const std::string xml = neutral_premiere_project_contents("N");
  EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n'), 21);
  EXPECT_TRUE(
      xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"
                      "  <project>\n    <name>N</name>\n    <children>\n"
                      "      <sequence id=\"sequence-1\">\n        <name>N</name>\n"));
  EXPECT_TRUE(xml.ends_with("      </sequence>\n    </children>\n  </project>\n</xmeml>\n"));
}

#ifndef _WIN32
// xmllint reads what the writer made: well-formed, and both names give back
// the stem's own characters.
TEST(NeutralTemplates, PremiereProjectReadsBackThroughXmllint) {
  TempDir dir;
  const std::string stem = "Cut & <Mix> \"A\" 'B' é";
  const fs::path target = dir.path() / (stem + ".xml");
  ASSERT_TRUE(write_neutral_premiere_project(target));
  const auto check = testing::run_tool("xmllint", {"--noout", target.string()});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  for (const char* xpath : {"string(/xmeml/project/name)", "string(/xmeml/project/children/sequence/name)",
                            "concat(/xmeml/project/children/sequence/@id, ' ', "
                            "//video/format/samplecharacteristics/width, 'x', "
                            "//video/format/samplecharacteristics/height, ' ', /xmeml/@version)"}) {
    const auto read = testing::run_tool("xmllint", {"--xpath", xpath, target.string()});
    EXPECT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out,
              (std::string_view(xpath).starts_with("string") ? stem : "sequence-1 1920x1080 4") + "\n")
        << xpath;
  }
}
#endif

TEST(NeutralTemplates, WritersNeverReplaceWhatIsAtTheTarget) {
  for (const auto& w : kWriters) {
    TempDir dir;
    const fs::path file = dir.path() / w.file;
    write_bytes(file, "artist's work");
    const auto over_file = w.write(file);
    ASSERT_FALSE(over_file) << w.file;
    EXPECT_TRUE(over_file.error().starts_with(text::fill(w.error_text, {""}))) << over_file.error();
    EXPECT_TRUE(over_file.error().ends_with(")")) << over_file.error();
    EXPECT_EQ(read_bytes(file), "artist's work");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{std::string(w.file)})
        << "no partial file left";

    TempDir other;
    const fs::path folder = other.path() / w.file;
    fs::create_directories(folder / "inside");
    EXPECT_FALSE(w.write(folder)) << w.file;
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(folder_names(other.path()), std::vector<std::string>{std::string(w.file)});

    const auto no_folder = w.write(other.path() / "missing" / w.file);
    EXPECT_EQ(testing::error_of(no_folder),
              text::fill(w.error_text, {platform::os_error_text(os_code_missing_folder())}));
    EXPECT_FALSE(fs::exists(other.path() / "missing"));
  }
}

// The file system takes names of up to 255 bytes (NTFS: 255 UTF-16 units);
// a temporary name made from such a name would pass that limit.
TEST(NeutralTemplates, WritersTakeTheLongestNameTheFileSystemTakes) {
  for (const auto& w : kWriters) {
    TempDir dir;
    const std::string_view extension = w.file.substr(w.file.find('.'));
    const std::string name = std::string(255 - extension.size(), 'n') + std::string(extension);
    const fs::path file = dir.path() / name;
    EXPECT_EQ(testing::error_of(w.write(file)), "") << w.file;
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{name}) << w.file;
    EXPECT_TRUE(fs::is_regular_file(file) && fs::file_size(file) > 0) << w.file;
  }
}

TEST(NeutralTemplates, SharedCallerTexts) {
  EXPECT_EQ(work_folder_create_error("Permission denied (os error 13)"),
            "Impossible de créer le dossier WORK local dans Google Drive: Permission denied (os error 13)");
  EXPECT_EQ(work_file_verify_error("No such file or directory (os error 2)"),
            "Impossible de vérifier le Work File créé: No such file or directory (os error 2)");
}

#ifndef _WIN32
// A write cut off by the file system (here a file size limit, as a full disk
// would) leaves nothing at the target for the next attempt to link.
TEST(NeutralTemplates, CutOffWriteLeavesNoPartialWorkFile) {
  TempDir dir;
  const fs::path target = dir.path() / "paint.psd";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto result = write_neutral_psd(target);
    const std::string error = result ? "written" : result.error();
    [[maybe_unused]] auto n = ::write(fds[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string error;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(error, text::fill(kNeutralPsdErrorText, {platform::os_error_text(EFBIG)}));
  EXPECT_TRUE(folder_names(dir.path()).empty());
}

// Blender's own OBJ importer reads the starter mesh as one cube.
TEST(NeutralTemplates, BlenderImportsTheObjAsOneCube) {
  TempDir dir;
  const fs::path target = dir.path() / "base.obj";
  ASSERT_TRUE(write_neutral_obj(target));
  const auto run = testing::run_blender_python(
      "import bpy, os\n"
      "bpy.ops.object.select_all(action='SELECT')\n"
      "bpy.ops.object.delete()\n"
      "bpy.ops.wm.obj_import(filepath=os.environ['OBJ'])\n"
      "objs = [o for o in bpy.data.objects if o.type == 'MESH']\n"
      "m = objs[0].data\n"
      "print('RESULT', len(objs), objs[0].name, len(m.vertices), len(m.polygons),"
      " sorted(set(len(p.vertices) for p in m.polygons)))\n",
      {}, {{"OBJ", target.string()}});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.start_error;
  EXPECT_NE(run.out.find("RESULT 1 Varneo_Base 8 6 [4]"), std::string::npos) << run.out;
}
#endif

}  // namespace
}  // namespace varneo::software
