#include "workspace/linked_files.h"

#include "commands/app_handle.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "software/file_admission.h"
#include "software/software_catalog.h"
#include "software/software_launch.h"
#include "software/software_resolution.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/project_drive_roots.h"
#include "workspace/registry_files.h"
#include "workspace/task_file_links.h"

namespace varneo::workspace {

namespace fs = std::filesystem;
using records::TaskFileLinkInfo;
using records::TaskFileLinkRecord;

namespace {

Result<TaskFileLinkRecord> linked_record(AppHandle& app, std::string_view task_id) {
  auto registry = load_task_file_registry(app);
  if (!registry) return fail(registry.error());
  const TaskFileLinkRecord* link = find_task_file_link(registry->links, task_id);
  if (!link) return fail(std::string(kNoLocalFileLinkedText));
  return *link;
}

}  // namespace

Result<TaskFileLinkInfo> open_task_file(AppHandle& app, std::string_view task_id,
                                        const std::optional<std::string>& required_version) {
  auto task = validate_task_id(task_id);
  if (!task) return fail(task.error());
  auto link = linked_record(app, *task);
  if (!link) return fail(link.error());
  if (auto admitted =
          software::check_file_allowed_for_software(link->software_id, utf8_to_path(link->file_path));
      !admitted)
    return fail(admitted.error());
  auto info = software::resolve_installed_software(*app.platform->env, link->software_id, required_version);
  if (!info) return fail(info.error());
  const std::string file = native_path_text(path_for_other_programs(utf8_to_path(link->file_path)));
  if (auto started = software::start_software(*app.platform->processes, *info, file); !started)
    return fail(text::fill(software::kOpenInFailedText, {info->name, started.error()}));
  return task_file_link_info(*link);
}

Result<TaskFileLinkInfo> show_task_file_in_explorer(AppHandle& app, std::string_view task_id) {
  auto task = validate_task_id(task_id);
  if (!task) return fail(task.error());
  auto link = linked_record(app, *task);
  if (!link) return fail(link.error());
  const fs::path file = utf8_to_path(link->file_path);
  if (!regular_file_exists(file)) return fail(std::string(kLocalFileGoneText));
  if (auto shown = app.platform->shell->reveal_file(path_for_other_programs(file)); !shown)
    return fail(text::fill(kRevealFailedText, {shown.error()}));
  return task_file_link_info(*link);
}

Result<std::optional<TaskFileLinkInfo>> pick_and_link_task_file(
    AppHandle& app, std::string_view task_id, std::string_view software_id,
    const std::optional<std::string>& required_version, const std::optional<std::string>& project_id) {
  auto task = validate_task_id(task_id);
  if (!task) return fail(task.error());
  // The application need not be installed to be linked to.
  auto info = software::resolve_software(*app.platform->env, software_id, required_version);
  if (!info) return fail(info.error());
  software::OpenFileDialog dialog = software::software_file_dialog(software_id);
  dialog.title = text::fill(kPickAndLinkTitle, {info->name});
  const auto chosen = app.platform->dialogs->pick_file(dialog.title, dialog.filters);
  if (!chosen) return std::optional<TaskFileLinkInfo>{};
  if (auto admitted = software::check_file_allowed_for_software(software_id, *chosen); !admitted)
    return fail(admitted.error());

  auto edit = edit_task_file_registry(app);
  if (!edit) return fail(edit.error());
  remove_task_file_link_records(edit->registry.links, *task);
  TaskFileLinkRecord link{*task, info->id, info->name, path_text(*chosen), std::nullopt, std::nullopt};
  if (project_id) {
    auto project = validate_project_id(*project_id);
    if (!project) return fail(project.error());
    auto relative = project_relative_path_of(app, *project, *chosen);
    if (!relative) return fail(relative.error());
    link.project_id = std::move(*project);
    link.project_relative_path = std::move(*relative);
  }
  TaskFileLinkInfo answer = task_file_link_info(link);
  edit->registry.links.push_back(std::move(link));
  stable_sort_task_file_links(edit->registry.links);
  if (auto saved = edit->save(); !saved) return fail(saved.error());
  return std::optional<TaskFileLinkInfo>{std::move(answer)};
}

Result<records::ProjectVersionFileInfo> open_project_version_file(
    AppHandle& app, std::string_view project_id, std::string_view software_id, std::string_view relative_path,
    const std::optional<std::string>& required_version) {
  auto project = validate_project_id(project_id);
  if (!project) return fail(project.error());
  auto resolved = resolve_project_drive_path(app, *project, relative_path);
  if (!resolved) return fail(resolved.error());
  const fs::path& file = resolved->absolute_path;
  if (!regular_file_exists(file)) return fail(std::string(kVersionNotSyncedText));
  if (auto admitted = software::check_file_allowed_for_software(software_id, file); !admitted)
    return fail(admitted.error());
  auto info = software::resolve_installed_software(*app.platform->env, software_id, required_version);
  if (!info) return fail(info.error());
  if (auto started = software::start_software(*app.platform->processes, *info,
                                              native_path_text(path_for_other_programs(file)));
      !started)
    return fail(text::fill(kOpenVersionFailedText, {info->name, started.error()}));
  // The application runs on by now, whatever the metadata read gives.
  const auto meta = file_metadata(file);
  if (!meta) return fail(text::fill(kVersionMetadataText, {meta.error()}));
  records::ProjectVersionFileInfo answer;
  answer.software_id = info->id;
  answer.software_name = info->name;
  answer.file_name = final_component_text(file).value_or(std::string(kVersionFallbackName));
  answer.project_relative_path = resolved->relative_path;
  answer.file_size = meta->size;
  answer.modified_unix_ms = meta->modified_unix_ms();
  return answer;
}

}  // namespace varneo::workspace
