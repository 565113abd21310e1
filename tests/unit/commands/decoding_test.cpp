/*
 * Tests decode_args, which checks a Payload against a CommandRow's keys and argument kinds and
 * yields Args read by position. It also tests Payload::parse with its size and nesting limits. A
 * decoding error names the first failing key in row order and the command, then gives a
 * description of the problem. Missing keys, wrong JSON types, out-of-range numbers, records that
 * do not fit and bytes payloads each get their own wording. Only the row's name and argument list
 * take part.
 */
#include "commands/decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/value.h"

namespace varneo::commands {
namespace {

// A payload that fails to parse is flagged as a test failure, and an empty Payload is returned so
// the case still runs.
Payload payload(std::string_view json_text) {
  auto p = Payload::parse(json_text);
  EXPECT_TRUE(p) << json_text;
  return p ? *p : Payload();
}

// Decoding reads only a row's name and arguments.
CommandRow row(std::string_view name, std::vector<ArgSpec> args) {
  CommandRow r;
  r.name = name;
  r.args = std::move(args);
  return r;
}

// The rows cover each argument kind used here: Text, OptionalText, Flag, U32, OptionalTemplate,
// Notice and a row with no arguments.
const CommandRow kOpenTaskFile =
    row("open_task_file", {{"taskId", ArgKind::Text}, {"requiredVersion", ArgKind::OptionalText}});
const CommandRow kSetStartup = row("set_startup_enabled", {{"enabled", ArgKind::Flag}});
const CommandRow kLink =
    row("open_task_with_blender_input_link", {{"projectId", ArgKind::Text}, {"versionNumber", ArgKind::U32}});
const CommandRow kProvision = row("provision_blender_task_work_file",
                                  {{"projectId", ArgKind::Text}, {"template", ArgKind::OptionalTemplate}});
const CommandRow kShowNotice = row("show_windows_notification", {{"notice", ArgKind::Notice}});
const CommandRow kNoArgs = row("list_desktop_accounts", {});

// One refused decode: the row, the JSON payload and the exact error text expected.
struct Failure {
  const CommandRow* row;
  std::string payload;
  std::string text;
};

TEST(Decoding, FailureTexts) {
  const std::vector<Failure> cases = {
      {&kOpenTaskFile, R"({})",
       "invalid args `taskId` for command `open_task_file`: command open_task_file missing required key "
       "taskId"},
      {&kOpenTaskFile, R"({"taskId":null})",
       "invalid args `taskId` for command `open_task_file`: invalid type: null, expected a string"},
      {&kOpenTaskFile, R"({"taskId":12})",
       "invalid args `taskId` for command `open_task_file`: invalid type: integer `12`, expected a string"},
      {&kOpenTaskFile, R"({"TaskId":"t"})",
       "invalid args `taskId` for command `open_task_file`: command open_task_file missing required key "
       "taskId"},
      // The first failing key in row order is reported, not a later one.
      {&kOpenTaskFile, R"({"requiredVersion":5})",
       "invalid args `taskId` for command `open_task_file`: command open_task_file missing required key "
       "taskId"},
      {&kOpenTaskFile, R"({"taskId":"t","requiredVersion":5})",
       "invalid args `requiredVersion` for command `open_task_file`: invalid type: integer `5`, expected a "
       "string"},
      {&kOpenTaskFile, R"({"taskId":"t","requiredVersion":["5.2"]})",
       "invalid args `requiredVersion` for command `open_task_file`: invalid type: sequence, expected a "
       "string"},
      {&kOpenTaskFile, R"(["t"])",
       "invalid args `taskId` for command `open_task_file`: command open_task_file missing required key "
       "taskId"},
      {&kOpenTaskFile, R"("t")",
       "invalid args `taskId` for command `open_task_file`: command open_task_file missing required key "
       "taskId"},
      {&kSetStartup, R"({"enabled":"true"})",
       "invalid args `enabled` for command `set_startup_enabled`: invalid type: string \"true\", expected a "
       "boolean"},
      {&kSetStartup, R"({"enabled":null})",
       "invalid args `enabled` for command `set_startup_enabled`: invalid type: null, expected a boolean"},
      {&kSetStartup, R"({"enabled":1})",
       "invalid args `enabled` for command `set_startup_enabled`: invalid type: integer `1`, expected a "
       "boolean"},
      {&kLink, R"({"projectId":"p","versionNumber":4294967296})",
       "invalid args `versionNumber` for command `open_task_with_blender_input_link`: invalid value: integer "
       "`4294967296`, expected u32"},
      {&kLink, R"({"projectId":"p","versionNumber":-1})",
       "invalid args `versionNumber` for command `open_task_with_blender_input_link`: invalid value: integer "
       "`-1`, "
       "expected u32"},
      {&kLink, R"({"projectId":"p","versionNumber":1.5})",
       "invalid args `versionNumber` for command `open_task_with_blender_input_link`: invalid type: floating "
       "point "
       "`1.5`, expected u32"},
      {&kLink, R"({"projectId":"p","versionNumber":"3"})",
       "invalid args `versionNumber` for command `open_task_with_blender_input_link`: invalid type: string "
       "\"3\", "
       "expected u32"},
      {&kLink, R"({"projectId":"p"})",
       "invalid args `versionNumber` for command `open_task_with_blender_input_link`: command "
       "open_task_with_blender_input_link missing required key versionNumber"},
      {&kProvision, R"({"projectId":"p","template":"default"})",
       "invalid args `template` for command `provision_blender_task_work_file`: invalid type: string "
       "\"default\", "
       "expected struct BlenderWorkfileTemplate"},
      {&kProvision, R"({"projectId":"p","template":true})",
       "invalid args `template` for command `provision_blender_task_work_file`: invalid type: boolean "
       "`true`, "
       "expected struct BlenderWorkfileTemplate"},
      {&kShowNotice, R"({"notice":null})",
       "invalid args `notice` for command `show_windows_notification`: invalid type: null, expected struct "
       "Notice"},
      {&kShowNotice, R"({"notice":"hi"})",
       "invalid args `notice` for command `show_windows_notification`: invalid type: string \"hi\", expected "
       "struct "
       "Notice"},
      {&kShowNotice, R"({})",
       "invalid args `notice` for command `show_windows_notification`: command show_windows_notification "
       "missing "
       "required key notice"},
  };
  // Key lookup is case-sensitive, so "TaskId" counts as missing. A payload that is an array or a
  // string has no keys, so the first key is reported missing. Numbers are checked two ways:
  // 4294967296 and -1 are valid integers out of range and get "invalid value". A float or string
  // is the wrong kind and gets "invalid type".
  for (const auto& c : cases) {
    auto args = decode_args(*c.row, payload(c.payload));
    ASSERT_FALSE(args) << c.payload;
    EXPECT_EQ(args.error(), c.text) << c.payload;
  }
}

TEST(Decoding, AcceptedValues) {
  // Keys the row does not name, like "extra", are ignored. A null OptionalText reads as absent,
  // while an empty string stays a present empty value.
  auto a = decode_args(kOpenTaskFile, payload(R"({"taskId":"","extra":[1,2],"requiredVersion":null})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->text(0), "");  // empty passes decoding; the body checks it
  EXPECT_FALSE(a->optional_text(1));

  a = decode_args(kOpenTaskFile, payload(R"({"taskId":"  t  ","requiredVersion":""})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->text(0), "  t  ");  // not trimmed
  EXPECT_EQ(a->optional_text(1), "");

  // Both ends of the u32 range, 0 and 4294967295, are accepted. The failure cases show that one
  // past either end is refused.
  a = decode_args(kLink, payload(R"({"projectId":"p","versionNumber":4294967295})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->u32(1), 4294967295u);
  a = decode_args(kLink, payload(R"({"projectId":"p","versionNumber":0})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->u32(1), 0u);

  a = decode_args(kSetStartup, payload(R"({"enabled":false})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_FALSE(a->flag(0));

  // A template key that is missing and one that is null both decode to an absent template.
  for (auto absent : {R"({"projectId":"p"})", R"({"projectId":"p","template":null})"}) {
    a = decode_args(kProvision, payload(absent));
    ASSERT_TRUE(a) << a.error();
    EXPECT_FALSE(a->optional_template(1));
  }
}

TEST(Decoding, RecordArgumentsComeAsObjectsOrArrays) {
  // A Notice record can come as a positional array. Here the six entries give id "n1" first and
  // href "/protected/x" last, and the empty entry leaves avatarUrl absent.
  auto a = decode_args(kShowNotice, payload(R"({"notice":["n1","u1","","T","B","/protected/x"]})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->notice(0).id, "n1");
  EXPECT_EQ(a->notice(0).href, "/protected/x");
  EXPECT_FALSE(a->notice(0).avatarUrl);

  a = decode_args(kShowNotice, payload(R"({"notice":{"id":"n1","userId":"u1","title":"T","body":"B",
                                            "href":"/protected/x","avatarUrl":"https://a/b.png"}})"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->notice(0).avatarUrl, "https://a/b.png");

  // A record that does not fit its form fails with the record reader's text.
  a = decode_args(kShowNotice, payload(R"({"notice":{"id":"n1"}})"));
  ASSERT_FALSE(a);
  EXPECT_TRUE(
      a.error().starts_with("invalid args `notice` for command `show_windows_notification`: missing field `"))
      << a.error();

  a = decode_args(kProvision, payload(R"({"projectId":"p","template":{"resolutionX":1}})"));
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().starts_with(
      "invalid args `template` for command `provision_blender_task_work_file`: missing field `"))
      << a.error();
}

TEST(Decoding, BytesPayload) {
  auto bytes = Payload::from_bytes("\x01\x02");
  // A bytes payload is accepted only by a row with no arguments.
  auto none = decode_args(kNoArgs, bytes);
  EXPECT_TRUE(none) << none.error();
  for (const CommandRow* row : {&kOpenTaskFile, &kProvision}) {
    auto a = decode_args(*row, bytes);
    ASSERT_FALSE(a);
    std::string key(row->args[0].key);
    std::string name(row->name);
    // The error names the row's first key, because decoding stops at the first argument.
    EXPECT_EQ(a.error(), "invalid args `" + key + "` for command `" + name + "`: command " + name +
                             " expected a value for key " + key + " but the IPC call used a bytes payload");
  }
  // Optional kinds fail on bytes too.
  const CommandRow optional_first = row("x", {{"requiredVersion", ArgKind::OptionalText}});
  EXPECT_FALSE(decode_args(optional_first, bytes));
}

// A page's arguments are parsed only up to sizes and depths far beyond any
// real argument; past them the parse stops before it costs memory.
TEST(Payload, LimitsSizeAndNesting) {
  // depth opening brackets followed by depth closing ones, so depth counts nesting levels exactly.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // A quoted string whose total length, quotes included, equals kMaxBytes.
  const std::string big_string = "\"" + std::string(Payload::kMaxBytes - 2, 'x') + "\"";
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parsed
  };
  const Case cases[] = {
      {"arrays at the depth limit", nested(Payload::kMaxDepth), ""},
      {"one level more", nested(Payload::kMaxDepth + 1), "recursion limit exceeded at line 1 column 513"},
      {"objects one level more",
       [] {
         std::string s;
         for (std::size_t i = 0; i <= Payload::kMaxDepth; ++i) s += "{\"a\":";
         return s + "1" + std::string(Payload::kMaxDepth + 1, '}');
       }(),
       "recursion limit exceeded at line 1 column 2561"},
      {"30 million brackets", std::string(30'000'000, '['), std::string(kPayloadTooLarge)},
      {"unclosed past the depth", std::string(1000, '['), "recursion limit exceeded at line 1 column 513"},
      {"a string of the size limit", big_string, ""},
      {"one byte more", big_string + " ", std::string(kPayloadTooLarge)},
  };
  // The size check comes before parsing. Thirty million brackets and a string one byte over the
  // limit, even with only a trailing space, both get kPayloadTooLarge without being parsed. The
  // depth check stops the parse at the first level past kMaxDepth, even with 1000 unclosed
  // brackets. The reported column is where that level opens: one character per level for arrays
  // and five per level for {"a": objects.
  for (const auto& c : cases) {
    auto p = Payload::parse(c.text);
    EXPECT_EQ(p ? std::string() : p.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace varneo::commands
