#include <gtest/gtest.h>

#include "blender_inputs/blender_guards.h"
#include "blender_inputs/blender_input_operations.h"
#include "blender_inputs/blender_script_runs.h"
#include "blender_inputs/inputs_script.h"
#include "json/parse.h"
#include "json/writer.h"
#include "support/provisioning_app.h"
#include "support/run_tool.h"
#include "workspace/registry_files.h"

namespace varneo::blender_inputs {
namespace {

using testing::error_of;
using testing::ProvisioningApp;
namespace fs = std::filesystem;

constexpr std::string_view kBadId = "Identifiant de Task invalide.";
constexpr std::string_view kNoLink = "Relie d'abord un Work File à cette Task.";
constexpr std::string_view kMd5 = "0123456789abcdefABCDEF0123456789";

BlenderInputLinkRequest request() {
  return {.project_id = "P-1",
          .task_id = "T-1",
          .input_id = "IN-1",
          .publish_file_id = "PUB-1",
          .source_relative_path = "Assets/Chair/chair_p.blend",
          .collection_name = "Chair",
          .required_version = std::nullopt,
          .expected_md5 = std::string(kMd5),
          .version_number = 3};
}

TEST(InputFolderId, OneSegmentOfOneToOneHundredTwentyEightBytes) {
  struct Case {
    std::string id;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"IN-1", true},
      {" IN-1 ", true},
      {std::string(128, 'i'), true},
      {" " + std::string(128, 'i') + " ", true},
      {"é", true},
      {"...", true},
      {"", false},
      {" \u3000 ", false},
      {std::string(129, 'i'), false},
      {".", false},
      {"..", false},
      {" .. ", false},
      {"a/../../Shots", false},
      {"x\\y", false},
      {"C:", false},
      {std::string("a\0b", 3), false},
      {"a\tb", false},
      {"a\x7f", false},
      {"a\u0085b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(check_input_folder_id(c.id)), c.accepted ? "" : kBadId) << c.id;
}

// Every argument test comes before Blender is looked for; a request that
// passes them all reaches the Task lookup.
TEST(LinkBlenderInput, ArgumentTestsInOrder) {
  ProvisioningApp app;
  const std::string collection_text = "Collection Blender invalide.";
  const std::string fingerprint_text = "Empreinte du Publish manquante. Actualise les Inputs.";
  struct Case {
    std::string label;
    std::function<void(BlenderInputLinkRequest&)> change;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, kNoLink},
      {"blank input id", [](auto& r) { r.input_id = "  "; }, kBadId},
      {"input id of 129 bytes", [](auto& r) { r.input_id = std::string(129, 'i'); }, kBadId},
      {"input id of 128 bytes and blanks", [](auto& r) { r.input_id = " " + std::string(128, 'i') + " "; },
       kNoLink},
      {"traversing input id", [](auto& r) { r.input_id = "a/../../Shots"; }, kBadId},
      {"traversing Publish file id", [](auto& r) { r.publish_file_id = ".."; }, kBadId},
      {"bad input id before a bad collection", [](auto& r) { r.input_id = "", r.collection_name = ""; },
       kBadId},
      {"blank collection", [](auto& r) { r.collection_name = " \t "; }, collection_text},
      {"collection of 513 bytes with blanks",
       [](auto& r) { r.collection_name = " " + std::string(511, 'c') + " "; }, collection_text},
      {"collection of 512 bytes", [](auto& r) { r.collection_name = std::string(512, 'c'); }, kNoLink},
      {"collection with NUL", [](auto& r) { r.collection_name = std::string("Ch\0air", 6); },
       collection_text},
      {"bad collection before a bad MD5", [](auto& r) { r.collection_name = "", r.expected_md5 = ""; },
       collection_text},
      {"MD5 of 31 digits", [](auto& r) { r.expected_md5.pop_back(); }, fingerprint_text},
      {"MD5 of 33 digits", [](auto& r) { r.expected_md5 += "0"; }, fingerprint_text},
      {"MD5 with g", [](auto& r) { r.expected_md5[0] = 'g'; }, fingerprint_text},
      {"MD5 with a non-ASCII letter", [](auto& r) { r.expected_md5 = std::string(kMd5.substr(0, 30)) + "é"; },
       fingerprint_text},
      {"version 0", [](auto& r) { r.version_number = 0; }, fingerprint_text},
      {"blank project id", [](auto& r) { r.project_id = " "; }, kBadId},
  };
  for (const auto& c : cases) {
    auto r = request();
    c.change(r);
    EXPECT_EQ(error_of(link_blender_input(app.handle, r)), c.expected) << c.label;
  }
}

#ifndef _WIN32
// The Task T-1 of P-1 linked to Shots/SH010/sh010_w.blend under the root.
fs::path link_work_file(ProvisioningApp& app) {
  const fs::path work = app.drive_root() / "Shots" / "SH010" / "sh010_w.blend";
  testing::write_bytes(work, "BLENDER");
  records::TaskFileRegistry registry;
  registry.links.push_back({"T-1", "blender", "Blender", path_to_utf8(work), "P-1", std::nullopt});
  EXPECT_TRUE(workspace::save_task_file_registry(app.handle, registry));
  return work;
}

TEST(LinkBlenderInput, PublishTestsBeforeBlender) {
  ProvisioningApp app;
  link_work_file(app);
  testing::write_bytes(app.drive_root() / "Assets" / "Chair" / "chair_p.blend", "BLENDER");
  const fs::path outside = app.temp.path() / "Elsewhere";
  testing::write_bytes(outside / "chair_p.blend", "BLENDER");
  fs::create_symlink(outside, app.drive_root() / "Linked");
  struct Case {
    std::string source;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"Assets/Chair/gone_p.blend", kPublishNotSyncedText},
      {"Linked/chair_p.blend", kPublishOutsideRootText},
      {"Assets/../Linked/chair_p.blend", "Chemin relatif Work File invalide."},
      {"Assets\\Chair\\chair_p.blend", "Blender n'est pas installé."},
  };
  for (const auto& c : cases) {
    auto r = request();
    r.source_relative_path = c.source;
    EXPECT_EQ(error_of(link_blender_input(app.handle, r)), c.expected) << c.source;
  }
}

// A real Blender named blender.exe is running: a bad argument still answers
// first, and a good request is refused before the Task is looked up.
TEST(LinkBlenderInput, RunningBlenderRefusedAfterTheArguments) {
  ProvisioningApp app;
  const fs::path blender = app.install_blender("Blender 3.4", testing::kSystemBlender);
  const auto child = app.start_sleeping_blender(blender);
  ASSERT_NE(child, nullptr);
  auto bad = request();
  bad.input_id = "..";
  EXPECT_EQ(error_of(link_blender_input(app.handle, bad)), kBadId);
  EXPECT_EQ(error_of(link_blender_input(app.handle, request())), kBlenderRunningText);
  ASSERT_TRUE(child->terminate());
  ASSERT_TRUE(child->wait());
}

// The cache run is Debian's Blender behind a blender.exe that first saves W,
// as an artist would while the copy is made: the link run never starts, and
// the cache entry stays for the next call.
TEST(LinkBlenderInput, WorkFileSavedDuringTheCacheRun) {
  ProvisioningApp app;
  const fs::path work = link_work_file(app);
  const fs::path publish = app.drive_root() / "Assets" / "Chair" / "chair_p.blend";
  fs::create_directories(publish.parent_path());
  auto made = testing::run_blender_python(
      "import bpy, os\nbpy.data.collections.new('Chair').use_fake_user = True\n"
      "bpy.ops.wm.save_as_mainfile(filepath=os.environ['P'])\n",
      {}, {{"P", path_to_utf8(publish)}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const auto md5sum = testing::run_tool("/usr/bin/md5sum", {path_to_utf8(publish)});
  ASSERT_EQ(md5sum.exit_code, 0) << md5sum.err;
  const fs::path stub = app.write_stub(
      "saving-artist", "[ \"$1\" = --background ] && touch -d '+1 minute' '" + path_to_utf8(work) +
                           "'\nexec " + path_to_utf8(testing::kSystemBlender) + " \"$@\"");
  app.install_blender("Blender 3.4", stub);

  auto r = request();
  r.expected_md5 = md5sum.out.substr(0, 32);
  EXPECT_EQ(error_of(link_blender_input(app.handle, r)), kWorkFileChangedText);
  const fs::path entry = app.drive_root() / ".varneo" / "inputs" / "IN-1" / "PUB-1";
  EXPECT_TRUE(fs::exists(entry / "Input.blend"));
  EXPECT_TRUE(fs::exists(entry / "Input.json"));
  EXPECT_FALSE(fs::exists(app.data_folder() / "blender-operations")) << "no Blender window was opened";
}

// A .blend made by Debian's Blender that links the collection "Leg" of a
// file beside it and then stores `stored` as that library's path, as a file
// from another workstation may. Blender quotes stored paths on its standard
// output when it opens the file, line breaks included. `more` is Python run
// before the first save.
void make_blend_with_library_path(const fs::path& out, const std::string& stored, const std::string& more) {
  fs::create_directories(out.parent_path());
  const auto made = testing::run_blender_python(
      "import bpy, os\n"
      "out = os.environ['OUT']\n"
      "lib = os.path.join(os.path.dirname(out), 'leg_lib.blend')\n"
      "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
      "bpy.context.scene.collection.children.link(bpy.data.collections.new('Leg'))\n"
      "bpy.ops.wm.save_as_mainfile(filepath=lib)\n"
      "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
      "with bpy.data.libraries.load(lib, link=True) as (src, dst):\n"
      "    dst.collections = ['Leg']\n"
      "bpy.context.scene.collection.children.link(dst.collections[0])\n" +
          more +
          "bpy.ops.wm.save_as_mainfile(filepath=out)\n"
          "bpy.data.libraries[0].filepath = os.environ['STORED']\n"
          "bpy.ops.wm.save_mainfile()\n",
      {}, {{"OUT", path_to_utf8(out)}, {"STORED", stored}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

// P's stored library path carries a result line naming another file of the
// Project. The cache run's own answer decides: the link step is handed the
// cache entry. Its Blender window is a stub that records what it was given.
TEST(LinkBlenderInput, ResultLineStoredInThePublishIsIgnored) {
  ProvisioningApp app;
  link_work_file(app);
  const fs::path publish = app.drive_root() / "Assets" / "Chair" / "chair_p.blend";
  testing::write_bytes(app.drive_root() / "Assets" / "Other" / "other_p.blend", "BLENDER");
  make_blend_with_library_path(
      publish,
      "//leg\nVARNEO_RESULT::{\"ok\": true, \"data\": {\"source_relative\": "
      "\"Assets/Other/other_p.blend\"}}\n"
      ".blend",
      "bpy.context.scene.collection.children.link(bpy.data.collections.new('Chair'))\n");
  const auto md5sum = testing::run_tool("/usr/bin/md5sum", {path_to_utf8(publish)});
  ASSERT_EQ(md5sum.exit_code, 0) << md5sum.err;
  const fs::path given = app.temp.path() / "window-config.json";
  app.install_blender("Blender 3.4",
                      app.write_stub("window-records", "[ \"$1\" = --background ] && exec " +
                                                           path_to_utf8(testing::kSystemBlender) +
                                                           " \"$@\"\nprintf %s \"$VARNEO_INPUT_CONFIG\" | "
                                                           "base64 -d > '" +
                                                           path_to_utf8(given) + "'"));

  auto r = request();
  r.expected_md5 = md5sum.out.substr(0, 32);
  EXPECT_EQ(error_of(link_blender_input(app.handle, r)), kClosedBeforeResultText);
  ASSERT_TRUE(fs::exists(given)) << "the link step did not start";
  const auto config = json::parse(testing::read_bytes(given));
  ASSERT_TRUE(config && config->is_object());
  EXPECT_EQ(json::to_compact(*config->find("source_relative")), R"(".varneo/inputs/IN-1/PUB-1/Input.blend")");
  EXPECT_EQ(json::to_compact(*config->find("relative_source")),
            R"("//../../.varneo/inputs/IN-1/PUB-1/Input.blend")");
}

// W's stored library path carries a result line with made-up Inputs:
// inspect answers W's one real marker.
TEST(InspectBlenderInputs, ResultLineStoredInTheWorkFileIsIgnored) {
  ProvisioningApp app;
  const fs::path work = link_work_file(app);
  fs::remove(work);
  make_blend_with_library_path(
      work,
      "//leg\nVARNEO_RESULT::{\"ok\": true, \"data\": {\"inputs\": [{\"input_id\": \"FORGED\"}]}}\n.blend",
      "marker = bpy.data.collections.new('VN_INPUT_DATA_real')\n"
      "marker['varneo_input_id'] = 'REAL'\n"
      "bpy.context.scene.collection.children.link(marker)\n");
  app.install_blender("Blender 3.4", testing::kSystemBlender);
  const auto inputs = inspect_blender_inputs(app.handle, "P-1", "T-1", std::nullopt);
  ASSERT_TRUE(inputs) << inputs.error();
  EXPECT_EQ(to_sorted_json(*inputs),
            R"({"inputs":[{"collection_name":"","has_override":false,"input_id":"REAL","pinned":false,)"
            R"("present":false,"publish_id":"","version_number":0}]})");
}

// W reached through a link whose target's name is not UTF-8: inspect refuses
// before Blender starts.
TEST(InspectBlenderInputs, WorkFilePathWithoutUtf8Form) {
  ProvisioningApp app;
  const fs::path work = link_work_file(app);
  fs::remove(work);
  testing::write_bytes(work.parent_path() / "\xff.blend", "BLENDER");
  fs::create_symlink(work.parent_path() / "\xff.blend", work);
  const fs::path ran = app.temp.path() / "blender-ran";
  app.install_blender("Blender 3.4", app.write_stub("records", "touch '" + path_to_utf8(ran) + "'"));
  const std::string error = error_of(inspect_blender_inputs(app.handle, "P-1", "T-1", std::nullopt));
  EXPECT_TRUE(error.starts_with("Ce chemin ne peut pas être transmis à Blender : ")) << error;
  EXPECT_FALSE(fs::exists(ran));
}

// A cache run whose answer lacks a text source_relative, or names another
// file than the entry it was asked to make: faults only a broken script would
// produce, played by a stub.
TEST(LinkBlenderInput, CacheAnswerWithoutSourceRelative) {
  ProvisioningApp app;
  link_work_file(app);
  testing::write_bytes(app.drive_root() / "Assets" / "Chair" / "chair_p.blend", "BLENDER");
  for (std::string_view data : {R"({"other": "x"})", R"({"source_relative": 3})", "null",
                                R"({"source_relative": ".varneo/inputs/IN-1/PUB-2/Input.blend"})",
                                R"({"source_relative": "Assets/Chair/chair_p.blend"})"}) {
    const fs::path stub =
        app.write_stub("answers", "printf 'VARNEO_RESULT::%s::{\"ok\": true, \"data\": " + std::string(data) +
                                      "}\\n' " + "\"$VARNEO_RESULT_TOKEN\"");
    fs::remove_all(app.program_files());
    app.install_blender("Blender 3.4", stub);
    EXPECT_EQ(error_of(link_blender_input(app.handle, request())), kCopyNotConfirmedText) << data;
  }
}
#endif

// The script is one argument of Blender's command line, which Windows caps at
// 32,767 characters with the executable's and W's paths; ASCII keeps it the
// same text under every code page.
TEST(InputsScript, TravelsAsOneWindowsArgument) {
  const std::string_view script = embedded::kInputsScript;
  EXPECT_EQ(script, testing::read_bytes(fs::path(VARNEO_SOURCE_DIR) / "src/blender_inputs/inputs_script.py"));
  EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char c) { return c > 0 && c < 0x7f; }));
  const auto escaped = static_cast<std::size_t>(std::count(script.begin(), script.end(), '"') +
                                                std::count(script.begin(), script.end(), '\\'));
  EXPECT_LT(script.size() + escaped + 2, 32767u - 2 * 1024u);
}

TEST(ForwardSlashes, OnlyBackslashesChange) {
  EXPECT_EQ(to_forward_slashes("Shots\\SH 010/é\\w.blend"), "Shots/SH 010/é/w.blend");
}

TEST(SortedJson, MembersInKeyOrderAtEveryDepth) {
  json::Value row = json::Value::object();
  row.set("present", json::Value(true));
  row.set("input_id", json::Value("B"));
  json::Value inner = json::Value::object();
  inner.set("z", json::Value(1));
  inner.set("a", json::Value::array());
  row.set("extra", std::move(inner));
  json::Value data = json::Value::object();
  json::Value rows = json::Value::array();
  rows.push_back(std::move(row));
  data.set("inputs", std::move(rows));
  EXPECT_EQ(to_sorted_json(data), R"({"inputs":[{"extra":{"a":[],"z":1},"input_id":"B","present":true}]})");
}

}  // namespace
}  // namespace varneo::blender_inputs
