#include "blender/publish_collections.h"

#include <thread>

#include "blender/blender_errors.h"
#include "blender/blender_output.h"
#include "blender/embedded_scripts.h"
#include "commands/app_handle.h"
#include "common/base64.h"
#include "common/paths.h"
#include "common/text.h"
#include "json/errors.h"
#include "json/parse.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "software/file_admission.h"
#include "software/software_resolution.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/project_drive_roots.h"

namespace varneo::blender {

namespace {

constexpr std::string_view kPathHole = "@VARNEO_SOURCE_PATH_BASE64@";

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) text::append_utf8(out, text::decode_utf8(bytes, i));
  return out;
}

Result<std::vector<std::string>> string_list(std::string_view json_text) {
  auto value = json::parse(json_text);
  if (!value) return fail(value.error());
  if (!value->is_array())
    return fail(json::invalid_type(json::describe_found(*value), json::kExpectSequence));
  std::vector<std::string> names;
  for (const auto& item : value->as_array()) {
    if (!item.is_string()) return fail(json::invalid_type(json::describe_found(item), json::kExpectString));
    names.push_back(item.as_string());
  }
  return names;
}

}  // namespace

std::string collections_script_for(std::string_view source_path_text) {
  std::string script(embedded::kCollectionsScript);
  script.replace(script.find(kPathHole), kPathHole.size(), base64_encode(source_path_text));
  return script;
}

Result<std::vector<std::string>> collections_from_blender_output(std::string_view out, std::string_view err,
                                                                 std::string_view token) {
  const std::string prefix = std::string(kCollectionsMarker) + std::string(token) + "::";
  const std::string text = lossy_utf8(out);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = text::trim(std::string_view(text).substr(start, end - start));
    if (line.starts_with(prefix)) {
      auto names = string_list(line.substr(prefix.size()));
      if (!names) return fail(collections_parse_error(names.error()));
      return names;
    }
    start = end + 1;
  }
  return fail(text::fill(kCollectionsUnreadableText, {summarize_blender_output(err.empty() ? out : err)}));
}

Result<records::PublishCollections> read_publish_collections(
    commands::AppHandle& app, std::string_view project_id, std::string_view relative_path,
    const std::optional<std::string>& required_version) {
  auto project = workspace::validate_project_id(project_id);
  if (!project) return fail(project.error());
  auto source = workspace::resolve_project_drive_path(app, *project, relative_path);
  if (!source) return fail(source.error());
  if (auto admitted = software::check_file_allowed_for_software("blender", source->absolute_path); !admitted)
    return fail(admitted.error());
  auto blender = software::resolve_software(*app.platform->env, "blender", required_version);
  if (!blender) return fail(blender.error());
  if (!blender->executable_path) return fail(blender_missing_error());

  auto token = new_run_token();
  if (!token) return fail(collections_launch_error(token.error()));
  platform::ProcessSpec launch;
  launch.program = utf8_to_path(*blender->executable_path);
  launch.args = {"--background", "--factory-startup", "--python-expr",
                 collections_script_for(workspace::path_text(source->absolute_path))};
  launch.env_additions = {{std::string(kCollectionsTokenVariable), *token}};
  launch.stdin_mode = platform::InputMode::Null;
  launch.stdout_mode = platform::OutputMode::Pipe;
  launch.stderr_mode = platform::OutputMode::Pipe;
  auto child = app.platform->processes->start(launch);
  if (!child) return fail(collections_launch_error(child.error()));
  auto out_pipe = (*child)->take_stdout();
  auto err_pipe = (*child)->take_stderr();
  std::string out, err;
  {
    // Both streams drain at once so Blender never blocks on a full pipe.
    std::jthread err_reader([&] { err = platform::read_pipe_to_end(*err_pipe); });
    out = platform::read_pipe_to_end(*out_pipe);
  }
  if (auto status = (*child)->wait(); !status) return fail(collections_launch_error(status.error()));

  auto names = collections_from_blender_output(out, err, *token);
  if (!names) return fail(names.error());
  return records::PublishCollections{source->relative_path, std::move(*names)};
}

}  // namespace varneo::blender
