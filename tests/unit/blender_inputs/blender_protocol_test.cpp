/*
 * Tests the text format exchanged with Blender. The config is written as compact JSON with its
 * keys in byte order, with UTF-8 kept raw and with quotes, backslashes and newlines escaped. It is
 * then wrapped in padded base64 for the environment. A reply is parsed into data or an error text,
 * and the payload is found after a marker and this run's token in Blender's output.
 */
#include "blender_inputs/blender_protocol.h"

#include <gtest/gtest.h>

#include "blender_inputs/blender_script_runs.h"
#include "common/base64.h"
#include "json/writer.h"

namespace varneo::blender_inputs {
namespace {

TEST(BlenderInputConfig, KeysInByteOrderRawUtf8AndPaddedBase64) {
  BlenderInputConfig config;
  for (const char* key :
       {"action", "root_path", "source_path", "input_id", "publish_id", "version_number", "expected_md5"})
    config[key] = json::Value("v");
  // Overwrites the placeholder with the largest 32-bit value, which must come out as a bare
  // unsigned number rather than a string.
  config["version_number"] = json::Value(std::uint32_t{4294967295u});
  // Backslash, quotes and newline are escaped in the expected text, while é stays as its raw UTF-8
  // bytes.
  config["root_path"] = json::Value("C:\\Proj \"é\"\n");
  EXPECT_EQ(serialize_blender_input_config(config),
            "{\"action\":\"v\",\"expected_md5\":\"v\",\"input_id\":\"v\",\"publish_id\":\"v\","
            "\"root_path\":\"C:\\\\Proj \\\"é\\\"\\n\",\"source_path\":\"v\",\"version_number\":4294967295}");
  // The serialized lengths are 14, 15 and 16 bytes. Their remainders mod 3 are 2, 0 and 1, so each
  // base64 padding case is covered.
  for (const char* action : {"a", "ab", "abc"}) {
    BlenderInputConfig small{{"action", json::Value(action)}};
    const std::string encoded = encode_blender_input_config(small);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(base64_decode(encoded), serialize_blender_input_config(small));
  }
  EXPECT_EQ(encode_blender_input_config({{"action", json::Value("inspect")}}),
            "eyJhY3Rpb24iOiJpbnNwZWN0In0=");
}

TEST(BlenderOperationResult, OnlyTheLiteralTrueSucceeds) {
  struct Case {
    std::string text;
    bool ok;
    std::string data_or_error;  // compact JSON of the data, or the error text
  } cases[] = {
      {R"({"ok":true,"data":{"a":[1,"é"]}})", true, R"({"a":[1,"é"]})"},
      {R"({"ok":true})", true, "null"},
      {R"({"ok":true,"error":"ignored"})", true, "null"},
      {R"({"ok":"true","data":1})", false, "L'opération Blender a échoué."},
      {R"({"ok":false,"error":""})", false, ""},
      {R"({"ok":false,"error":"Collection absente."})", false, "Collection absente."},
      {R"({"error":"no ok"})", false, "no ok"},
      {R"({"ok":false,"error":5})", false, "L'opération Blender a échoué."},
      {R"([true])", false, "L'opération Blender a échoué."},
      {R"({"ok":true)", false, "Réponse Blender invalide."},
      {"", false, "Réponse Blender invalide."},
  };
  // Only an ok field equal to JSON true succeeds, and the string "true" does not. On success,
  // missing data reads as null and any error field is ignored. On failure, a string error is
  // returned as given, even when empty. A non-string error or a non-object reply gets the generic
  // text, and unparsable text gets the invalid-reply text.
  for (const auto& c : cases) {
    const auto r = parse_blender_operation_result(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    // A success is compared through the compact JSON of its data and a failure through its error
    // text, so one column holds both.
    EXPECT_EQ(r ? json::to_compact(*r) : r.error(), c.data_or_error) << c.text;
  }
}

TEST(BlenderResultLine, FirstLineThatBeginsWithTheMarkerAndTheToken) {
  struct Case {
    std::string output;
    std::optional<std::string> rest;
  } cases[] = {
      {"Blender 3.4\nVARNEO_RESULT::t0k::{\"ok\":true}\n", "{\"ok\":true}"},
      {"VARNEO_RESULT::t0k::{}\r\n", "{}"},
      {"VARNEO_RESULT::t0k::{} \r\r\n", "{} \r"},  // only the CR of the line ending goes
      {"VARNEO_RESULT::t0k::{}", "{}"},
      {"noise VARNEO_RESULT::t0k::{}\n", std::nullopt},
      {" VARNEO_RESULT::t0k::{}\n", std::nullopt},
      {"VARNEO_RESULT::t0k::{bad\nVARNEO_RESULT::t0k::{}\n", "{bad"},
      {"VARNEO_RESULT:t0k::{}\n", std::nullopt},
      {"", std::nullopt},
      // Lines that a file's stored text puts in Blender's output.
      {"Read library:  '/p/leg\nVARNEO_RESULT::{\"ok\":true}\n.blend'\nVARNEO_RESULT::t0k::{}\n", "{}"},
      {"VARNEO_RESULT::t0k2::{}\nVARNEO_RESULT::t0{}\nVARNEO_RESULT::T0K::{}\n", std::nullopt},
      {"VARNEO_RESULT::t0k:{}\n", std::nullopt},
  };
  // A line counts only when it starts with the marker, then the token in exact case, then "::".
  // The first such line wins even if its payload is malformed. Only the one CR of the line ending
  // is stripped, and a final line without a newline still counts. Lines carrying a longer token, a
  // truncated token, a single colon or the bare marker are skipped.
  for (const auto& c : cases) EXPECT_EQ(find_result_line(c.output, "t0k"), c.rest) << c.output;
}

}  // namespace
}  // namespace varneo::blender_inputs
