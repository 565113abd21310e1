/*
 * Gatekeeping for the Blender Inputs operations: finds the Task's linked Work File through the
 * drive root and task file registries, confirms it is a Blender file inside the Project's
 * canonical Drive root, locates the Blender executable for a required version, and refuses while a
 * Blender process runs. Each check returns a Result whose error is a user-facing text, and the
 * first failing step ends the call.
 */
#include "blender_inputs/blender_guards.h"

#include "commands/app_handle.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/processes.h"
#include "software/file_admission.h"
#include "software/software_resolution.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/path_rules.h"
#include "workspace/registry_files.h"

namespace varneo::blender_inputs {

namespace fs = std::filesystem;

// Compares whole components, not string prefixes, so with folder D:\Proj the path
// D:\Project\a.blend is refused because "Proj" differs from "Project". The head must match and the
// path needs strictly more components, so a folder is never under itself.
bool path_is_under(const fs::path& folder, const fs::path& path) {
  const std::string folder_text = workspace::native_path_text(folder);
  const std::string path_text = workspace::native_path_text(path);
  const auto outer = workspace::split_path(folder_text, workspace::kNativeFlavour);
  const auto inner = workspace::split_path(path_text, workspace::kNativeFlavour);
  if (outer.head != inner.head || inner.components.size() <= outer.components.size()) return false;
  for (std::size_t i = 0; i < outer.components.size(); ++i)
    if (outer.components[i] != inner.components[i]) return false;
  return true;
}

Result<TaskBlenderWorkFile> resolve_task_blender_work_file(commands::AppHandle& app,
                                                           std::string_view project_id,
                                                           std::string_view task_id) {
  if (auto ok = workspace::validate_project_id(project_id); !ok) return fail(ok.error());
  if (auto ok = workspace::validate_task_id(task_id); !ok) return fail(ok.error());

  auto roots = workspace::load_project_drive_root_registry(app);
  if (!roots) return fail(roots.error());
  // The first root registered for this project id wins; ids are matched byte for byte as received.
  const records::ProjectDriveRootRecord* root_record = nullptr;
  for (const auto& r : roots->roots)
    if (r.project_id == project_id) {
      root_record = &r;
      break;
    }
  if (!root_record) return fail(std::string(kConfigureDriveRootText));
  auto root = workspace::canonical_path(utf8_to_path(root_record->root_path));
  if (!root) return fail(std::string(kDriveRootUnavailableText));

  auto links = workspace::load_task_file_registry(app);
  if (!links) return fail(links.error());
  // A link counts only when it carries a project id equal to this one, so links with no project id
  // are skipped.
  const records::TaskFileLinkRecord* link = nullptr;
  for (const auto& l : links->links)
    if (l.task_id == task_id && l.project_id && *l.project_id == project_id) {
      link = &l;
      break;
    }
  if (!link) return fail(std::string(kLinkWorkFileFirstText));
  if (link->software_id != "blender") return fail(std::string(kNeedsBlenderWorkFileText));
  // Both the root and the Work File are canonical before the containment test, as path_is_under
  // expects; a canonical_path failure is reported as the file being absent from disk.
  auto work_file = workspace::canonical_path(utf8_to_path(link->file_path));
  if (!work_file) return fail(std::string(kWorkFileMissingText));
  if (!path_is_under(*root, *work_file)) return fail(std::string(kWorkFileOutsideRootText));
  if (auto admitted = software::check_file_allowed_for_software("blender", *work_file); !admitted)
    return fail(admitted.error());
  return TaskBlenderWorkFile{std::move(*root), std::move(*work_file)};
}

Result<fs::path> find_blender_executable(platform::Environment& env,
                                         const std::optional<std::string>& required_version) {
  auto blender = software::resolve_software(env, "blender", required_version);
  if (!blender) return fail(blender.error());
  // The software may resolve without an executable path; that case is reported as Blender not
  // installed.
  if (!blender->executable_path) return fail(std::string(kBlenderNotInstalledText));
  return utf8_to_path(*blender->executable_path);
}

Result<void> ensure_blender_not_running(platform::Processes& processes) {
  const auto running = processes.is_image_running("blender.exe");
  if (!running) {
    // A failed query tool gets a fixed text; any other check error puts its own text into the
    // message.
    if (running.error().kind == platform::ImageCheckError::Kind::ToolFailed)
      return fail(std::string(kSessionsCheckFailedText));
    return fail(text::fill(kCannotCheckSessionsText, {running.error().text}));
  }
  // Refused so the new session the operation opens cannot collide with unsaved changes in one
  // already open.
  if (*running) return fail(std::string(kBlenderRunningText));
  return {};
}

}  // namespace varneo::blender_inputs
