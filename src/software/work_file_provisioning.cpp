#include "software/work_file_provisioning.h"

#include "blender/blender_work_file.h"
#include "commands/app_handle.h"
#include "commands/command.h"
#include "common/text.h"
#include "platform/platform.h"
#include "software/file_admission.h"
#include "software/neutral_templates.h"
#include "software/software_catalog.h"
#include "software/software_resolution.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/project_drive_roots.h"
#include "workspace/task_file_links.h"

namespace varneo::software {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFileNameBytes = 500;

using TemplateWriter = Result<void> (*)(const fs::path&);

struct WorkFileKind {
  std::string_view software_id;
  std::string_view extension;
  TemplateWriter writer;  // null: no template, an existing file only
};

constexpr WorkFileKind kWorkFileKinds[] = {
    {"zbrush", "obj", write_neutral_obj},
    {"substance-painter", "obj", write_neutral_obj},
    {"photoshop", "psd", write_neutral_psd},
    {"clip-studio-paint", "psd", write_neutral_psd},
    {"premiere", "xml", write_neutral_premiere_project},
    {"blender", "blend", nullptr},
};

const WorkFileKind* find_kind(std::string_view software_id) {
  for (const auto& kind : kWorkFileKinds)
    if (kind.software_id == software_id) return &kind;
  return nullptr;
}

std::string display_name(std::string_view software_id) {
  return std::string(software_display_name(software_id).value_or(software_id));
}

}  // namespace

Result<records::TaskFileLinkInfo> create_task_work_file(
    commands::AppHandle& app, std::string_view project_id, std::string_view task_id,
    std::string_view software_id, std::string_view relative_path, std::string_view file_name,
    const std::optional<std::string>& required_version,
    const std::optional<records::BlenderWorkfileTemplate>& work_file_template) {
  if (software_id == "blender")
    return blender::create_blender_work_file(app, project_id, task_id, relative_path, file_name,
                                             required_version, work_file_template);

  auto task = workspace::validate_task_id(task_id);
  if (!task) return fail(task.error());
  auto project = workspace::validate_project_id(project_id);
  if (!project) return fail(project.error());
  const std::string id = text::ascii_lower(text::trim(software_id));
  const std::string name(text::trim(file_name));

  const WorkFileKind* kind = find_kind(id);
  if (!kind) return fail(std::string(kAutomaticCreationUnavailableText));
  if (name.empty() || name.size() > kMaxFileNameBytes || name.find_first_of("/\\") != std::string::npos ||
      !text::ascii_lower(name).ends_with("." + std::string(kind->extension)))
    return fail(text::fill(kWorkFileNameInvalidText, {display_name(id)}));

  auto target = workspace::resolve_project_drive_path(app, *project, relative_path);
  if (!target) return fail(target.error());
  const fs::path& path = target->absolute_path;
  const auto last = workspace::final_component_text(path);
  if (!last) return fail(std::string(kWorkFileNameUnreadableText));
  if (*last != name) return fail(std::string(blender::kWorkFileNameMismatchText));

  if (auto made = workspace::create_folder_with_parents(path.parent_path()); !made)
    return fail(work_folder_create_error(made.error()));

  auto software = resolve_software(*app.platform->env, id, required_version);
  if (!software) return fail(software.error());
  if (!software->installed) return fail(text::fill(kSoftwareNotDetectedText, {display_name(id)}));

  if (!workspace::regular_file_exists(path)) {
    if (!kind->writer) return fail(std::string(kAutomaticCreationUnavailableText));
    if (auto written = kind->writer(path); !written) return fail(written.error());
  }

  if (auto admitted = check_file_allowed_for_software(id, path); !admitted) return fail(admitted.error());
  auto meta = workspace::file_metadata(path);
  if (!meta) return fail(work_file_verify_error(meta.error()));
  if (meta->size == 0) return fail(std::string(kCreatedWorkFileEmptyText));
  return workspace::upsert_task_file_link(app, *task, *project, id, software->name, path,
                                          target->relative_path);
}

void register_provisioning_commands(commands::CommandTable& table) {
  using commands::ArgKind;
  table.add({
      .name = "provision_task_work_file",
      .args = {{"projectId", ArgKind::Text},
               {"taskId", ArgKind::Text},
               {"softwareId", ArgKind::Text},
               {"relativePath", ArgKind::Text},
               {"fileName", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText},
               {"template", ArgKind::OptionalTemplate}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        auto info = create_task_work_file(handle, args.text(0), args.text(1), args.text(2), args.text(3),
                                          args.text(4), args.optional_text(5), args.optional_template(6));
        if (!info) return fail(info.error());
        return commands::JsonText{records::to_json(*info)};
      },
      .abort_text = kWorkFileCreationAbortedText,
  });
}

}  // namespace varneo::software
