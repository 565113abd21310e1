#include "blender/blender_work_file.h"

#include "blender/blender_errors.h"
#include "blender/embedded_scripts.h"
#include "commands/app_handle.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "software/neutral_templates.h"
#include "software/software_resolution.h"
#include "workspace/file_moves.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/project_drive_roots.h"
#include "workspace/task_file_links.h"

namespace varneo::blender {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFileNameBytes = 500;
constexpr std::string_view kBlenderId = "blender";
constexpr std::string_view kBlenderName = "Blender";

bool acceptable_file_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxFileNameBytes && text::ends_with_ascii_ci(name, ".blend") &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// The exit code as a signed 32-bit number; on Linux a run ended by a signal
// reports 128 + the signal, as shells do.
int exit_code_of(const platform::ExitStatus& status) {
  return status.code ? *status.code : 128 + status.signal;
}

bool anything_at(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Whatever Blender saved goes to the target unless something is there by
// now; the later checks judge what lies at the target either way. The error
// is the failed move's, with the saved file removed.
Result<void> move_saved_file_in(const fs::path& saved, const fs::path& target) {
  if (!anything_at(saved)) return {};
  return workspace::move_new_file_into_place(saved, target);
}

}  // namespace

Result<records::TaskFileLinkInfo> create_blender_work_file(
    commands::AppHandle& app, std::string_view project_id, std::string_view task_id,
    std::string_view relative_path, std::string_view file_name,
    const std::optional<std::string>& required_version,
    const std::optional<records::BlenderWorkfileTemplate>& work_file_template) {
  auto task = workspace::validate_task_id(task_id);
  if (!task) return fail(task.error());
  auto project = workspace::validate_project_id(project_id);
  if (!project) return fail(project.error());
  const std::string name(text::trim(file_name));
  if (!acceptable_file_name(name)) return fail(blender_work_file_name_error());

  auto target = workspace::resolve_project_drive_path(app, *project, relative_path);
  if (!target) return fail(target.error());
  const fs::path& path = target->absolute_path;
  const auto last = workspace::final_component_text(path);
  if (!last) return fail(blender_work_file_name_error());
  if (*last != name) return fail(std::string(kWorkFileNameMismatchText));

  if (auto made = workspace::create_folder_with_parents(path.parent_path()); !made)
    return fail(software::work_folder_create_error(made.error()));

  if (workspace::regular_file_exists(path))
    return workspace::upsert_task_file_link(app, *task, *project, kBlenderId, kBlenderName, path,
                                            target->relative_path);

  auto blender = software::resolve_software(*app.platform->env, kBlenderId, required_version);
  if (!blender) return fail(blender.error());
  if (!blender->executable_path) return fail(blender_missing_error());

  const std::string template_json =
      records::blender_workfile_template_to_json(records::normalize_blender_template(work_file_template));

  // Blender saves beside the target and the file is moved in without
  // replacing anything: a Work File that Drive brings during the run is kept.
  auto save_path = workspace::temporary_sibling(path, ".blend");
  if (!save_path) return fail(blender_launch_error(save_path.error()));

  platform::ProcessSpec run;
  run.program = utf8_to_path(*blender->executable_path);
  run.args = {"--background", "--factory-startup", "--python-expr", std::string(embedded::kWorkFileScript)};
  run.env_additions = {{std::string(kWorkFileVariable), workspace::native_path_text(path)},
                       {std::string(kWorkFileSaveVariable), workspace::native_path_text(*save_path)},
                       {std::string(kWorkFileTemplateVariable), template_json}};
  auto child = app.platform->processes->start(run);
  if (!child) return fail(blender_launch_error(child.error()));
  auto status = (*child)->wait();
  if (!status) {
    std::error_code ignored;
    fs::remove(*save_path, ignored);  // no half-saved file stays behind
    return fail(blender_launch_error(status.error()));
  }
  const auto moved = move_saved_file_in(*save_path, path);
  if (!status->success())
    return fail(text::fill(kBlenderExitCodeText, {std::to_string(exit_code_of(*status))}));
  // Blender saved a file that could not be put in place: say why, rather
  // than that Blender made none.
  if (!moved && !anything_at(path)) return fail(software::work_file_verify_error(moved.error()));

  if (!workspace::regular_file_exists(path)) return fail(std::string(kBlenderNoWorkFileText));
  auto meta = workspace::file_metadata(path);
  if (!meta) return fail(software::work_file_verify_error(meta.error()));
  if (meta->size == 0) return fail(std::string(kBlenderEmptyWorkFileText));
  return workspace::upsert_task_file_link(app, *task, *project, kBlenderId, blender->name, path,
                                          target->relative_path);
}

}  // namespace varneo::blender
