/*
 * Carries out the three Blender Inputs operations on top of the guards and the script runner.
 * Inspect runs the inputs script in the background on the resolved Work File and returns its data;
 * unlink starts an interactive Blender on the Work File with an unlink action. Link validates
 * every argument, runs a background "cache" action that copies the Publish into a per-input entry
 * under the Drive root, checks the entry it reports, then reuses the same configuration with a
 * "link" action in an interactive Blender. Link refuses when the Work File's modification time
 * moved between the start and the interactive launch.
 */
#include "blender_inputs/blender_input_operations.h"

#include <algorithm>
#include <filesystem>

#include "blender/blender_paths.h"
#include "blender_inputs/blender_guards.h"
#include "blender_inputs/blender_protocol.h"
#include "blender_inputs/blender_script_runs.h"
#include "blender_inputs/inputs_script.h"
#include "commands/app_handle.h"
#include "common/text.h"
#include "json/writer.h"
#include "platform/platform.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/path_rules.h"
#include "workspace/project_drive_roots.h"

namespace varneo::blender_inputs {

namespace fs = std::filesystem;

namespace {

// Limits count bytes of UTF-8, not characters: the id limit applies to the trimmed id, the
// collection limit to the untrimmed name.
constexpr std::size_t kMaxIdBytes = 128;
constexpr std::size_t kMaxCollectionBytes = 512;

// Trims only to measure, so "   " has length 0 and is refused while " a " passes with length 1;
// the id itself is not changed.
Result<void> check_id_length(std::string_view id) {
  const std::size_t length = text::trim(id).size();
  if (length == 0 || length > kMaxIdBytes) return fail(std::string(workspace::kInvalidTaskIdText));
  return {};
}

// ASCII hex digits in both cases, so upper- and lowercase fingerprints are both accepted.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A path written into the configuration must have a UTF-8 form.
Result<std::string> config_text(const fs::path& path) {
  std::string native = workspace::native_path_text(path);
  if (!text::is_valid_utf8(native)) return fail(text::fill(kPathNotUtf8Text, {workspace::path_text(path)}));
  return native;
}

// Modification time in seconds plus nanoseconds; the defaulted equality compares both, so a write
// within the same second still counts as a change when the file system records nanoseconds.
struct WriteTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool operator==(const WriteTime&) const = default;
};

Result<WriteTime> work_file_write_time(const fs::path& path) {
  auto metadata = workspace::file_metadata(path);
  if (!metadata) return fail(metadata.error());
  return WriteTime{metadata->modified_seconds, metadata->modified_nanos};
}

// Recurses through objects and arrays and writes scalars compactly; keys are ordered by
// std::string's operator<, which is bytewise, stable_sort keeps duplicate keys in their original
// order, and arrays keep their order.
void write_sorted(std::string& out, const json::Value& value) {
  if (value.is_object()) {
    std::vector<const json::Member*> members;
    for (const auto& member : value.as_object()) members.push_back(&member);
    std::stable_sort(members.begin(), members.end(),
                     [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out += ',';
      json::write_string(out, members[i]->key);
      out += ':';
      write_sorted(out, members[i]->value);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value.as_array()) {
      if (!first) out += ',';
      first = false;
      write_sorted(out, item);
    }
    out += ']';
  } else {
    json::write_compact(out, value);
  }
}

}  // namespace

// Runs the length check first, then refuses "." or ".." in the raw or trimmed form, so " .. " is
// refused too.
Result<void> check_input_folder_id(std::string_view id) {
  if (auto length = check_id_length(id); !length) return length;
  const std::string_view trimmed = text::trim(id);
  const auto refuse = [] { return fail(std::string(workspace::kInvalidTaskIdText)); };
  for (std::string_view form : {id, trimmed})
    if (form == "." || form == "..") return refuse();
  // decode_utf8 advances i itself, so the loop has no increment; testing decoded code points
  // refuses C0 controls including NUL, DEL and the C1 range 0x80 to 0x9F.
  for (std::size_t i = 0; i < id.size();) {
    const char32_t c = text::decode_utf8(id, i);
    if (c == U'/' || c == U'\\' || c == U':' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return refuse();
  }
  return {};
}

std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string to_sorted_json(const json::Value& value) {
  std::string out;
  write_sorted(out, value);
  return out;
}

// Unlike link and unlink, inspect makes no check for a running Blender: it only runs a background
// session, passing the Work File path through the configuration.
Result<json::Value> inspect_blender_inputs(commands::AppHandle& app, std::string_view project_id,
                                           std::string_view task_id,
                                           const std::optional<std::string>& required_version) {
  auto task = resolve_task_blender_work_file(app, project_id, task_id);
  if (!task) return fail(task.error());
  auto blender = find_blender_executable(*app.platform->env, required_version);
  if (!blender) return fail(blender.error());
  auto work_text = config_text(task->work_file);
  if (!work_text) return fail(work_text.error());
  BlenderInputConfig config;
  config["action"] = json::Value("inspect");
  config["work_path"] = json::Value(std::move(*work_text));
  return BlenderScriptRunner{}.run_inputs_script_background(*app.platform->processes, *blender, config,
                                                            embedded::kInputsScript);
}

Result<void> unlink_blender_input(commands::AppHandle& app, std::string_view project_id,
                                  std::string_view task_id, std::string_view input_id,
                                  const std::optional<std::string>& required_version) {
  // Only the length rule is applied to the unlink id, not the one-segment rules of
  // check_input_folder_id; the interactive run makes the running-Blender check itself.
  if (auto id = check_id_length(input_id); !id) return id;
  auto task = resolve_task_blender_work_file(app, project_id, task_id);
  if (!task) return fail(task.error());
  auto blender = find_blender_executable(*app.platform->env, required_version);
  if (!blender) return fail(blender.error());
  BlenderInputConfig config;
  config["action"] = json::Value("unlink");
  config["input_id"] = json::Value(std::string(input_id));
  return BlenderScriptRunner{}.run_inputs_script_interactive(app, *blender, task->work_file,
                                                             std::move(config), embedded::kInputsScript);
}

Result<records::BlenderInputLinkResult> link_blender_input(commands::AppHandle& app,
                                                           BlenderInputLinkRequest request) {
  // Both ids become folder names in the cache entry .varneo/inputs/<input>/<publish>/Input.blend
  // checked below, hence the one-segment rules.
  if (auto id = check_input_folder_id(request.input_id); !id) return fail(id.error());
  if (auto id = check_input_folder_id(request.publish_file_id); !id) return fail(id.error());
  const std::string& collection = request.collection_name;
  if (text::trim(collection).empty() || collection.size() > kMaxCollectionBytes ||
      collection.find('\0') != std::string::npos)
    return fail(std::string(kInvalidCollectionText));
  // The fingerprint must be exactly 32 hex characters and the version at least 1; either missing
  // asks the page to refresh its Inputs.
  if (request.expected_md5.size() != 32 ||
      !std::all_of(request.expected_md5.begin(), request.expected_md5.end(), is_hex_digit) ||
      request.version_number == 0)
    return fail(std::string(kMissingFingerprintText));
  // Checked before any registry or file work so a running Blender fails at once; the interactive
  // run checks again just before its launch.
  if (auto idle = ensure_blender_not_running(*app.platform->processes); !idle) return fail(idle.error());

  auto task = resolve_task_blender_work_file(app, request.project_id, request.task_id);
  if (!task) return fail(task.error());
  // Recorded before the cache run, which can take long, and compared again right before Blender
  // opens the Work File.
  auto recorded = work_file_write_time(task->work_file);
  if (!recorded) return fail(recorded.error());
  auto source = workspace::resolve_project_drive_path(app, request.project_id, request.source_relative_path);
  if (!source) return fail(source.error());
  // A source that resolves but cannot be canonicalised is reported as a Publish not yet synced to
  // this machine.
  auto publish = workspace::canonical_path(source->absolute_path);
  if (!publish) return fail(std::string(kPublishNotSyncedText));
  // Uses the canonical root from the guard, so the Publish must sit in the same Drive folder as
  // the Work File.
  if (!path_is_under(task->root, *publish)) return fail(std::string(kPublishOutsideRootText));
  auto blender = find_blender_executable(*app.platform->env, request.required_version);
  if (!blender) return fail(blender.error());

  auto root_text = config_text(task->root);
  if (!root_text) return fail(root_text.error());
  auto publish_text = config_text(*publish);
  if (!publish_text) return fail(publish_text.error());
  BlenderInputConfig config;
  config["action"] = json::Value("cache");
  config["root_path"] = json::Value(std::move(*root_text));
  config["source_path"] = json::Value(std::move(*publish_text));
  config["input_id"] = json::Value(request.input_id);
  config["publish_id"] = json::Value(request.publish_file_id);
  config["version_number"] = json::Value(static_cast<std::uint64_t>(request.version_number));
  config["expected_md5"] = json::Value(request.expected_md5);
  // One runner serves both the cache and the link run, so both use the same timings.
  const BlenderScriptRunner runner;
  auto cached = runner.run_inputs_script_background(*app.platform->processes, *blender, config,
                                                    embedded::kInputsScript);
  if (!cached) return fail(cached.error());
  // The cache run must answer an object holding a string source_relative; anything else, null data
  // included, means the copy was not confirmed.
  const json::Value* cached_relative = cached->find("source_relative");
  if (!cached->is_object() || !cached_relative || !cached_relative->is_string())
    return fail(std::string(kCopyNotConfirmedText));
  const std::string source_relative = cached_relative->as_string();
  // Only the entry this run was asked to make is linked.
  if (source_relative !=
      ".varneo/inputs/" + request.input_id + "/" + request.publish_file_id + "/Input.blend")
    return fail(std::string(kCopyNotConfirmedText));

  // The Work File's path relative to the root with forward slashes, e.g. root D:\Drive and Work
  // File D:\Drive\shots\a.blend give "shots/a.blend"; both blender_relative_path calls work from
  // it.
  const std::string work_relative = to_forward_slashes(
      workspace::relative_text_under(workspace::path_text(task->root), workspace::path_text(task->work_file),
                                     workspace::kNativeFlavour)
          .value_or(""));
  // relative_source leads from the Work File to the cache copy and is what the result reports;
  // canonical_blender_path leads to the Publish itself and is passed to the script separately.
  auto relative_source = blender::blender_relative_path(work_relative, source_relative);
  if (!relative_source) return fail(relative_source.error());
  // The cache run's config is reused, so root, source, ids, version and fingerprint travel along
  // with the link action.
  config["action"] = json::Value("link");
  config["source_relative"] = json::Value(source_relative);
  config["relative_source"] = json::Value(*relative_source);
  auto canonical_blender_path = blender::blender_relative_path(work_relative, source->relative_path);
  if (!canonical_blender_path) return fail(canonical_blender_path.error());
  config["canonical_blender_path"] = json::Value(std::move(*canonical_blender_path));
  config["collection_name"] = json::Value(request.collection_name);

  auto now = work_file_write_time(task->work_file);
  if (!now) return fail(now.error());
  // A write to the Work File during the cache run makes the times differ, and the link is refused
  // before Blender opens the file.
  if (!(*now == *recorded)) return fail(std::string(kWorkFileChangedText));
  if (auto linked = runner.run_inputs_script_interactive(app, *blender, task->work_file, std::move(config),
                                                         embedded::kInputsScript);
      !linked)
    return fail(linked.error());

  // Reports file names only, not full paths, plus the relative path Blender was given for the
  // cache copy.
  return records::BlenderInputLinkResult{
      .work_file_name = workspace::path_text(task->work_file.filename()),
      .source_file_name = workspace::path_text(publish->filename()),
      .collection_name = std::move(request.collection_name),
      .blender_relative_path = std::move(*relative_source),
  };
}

}  // namespace varneo::blender_inputs
