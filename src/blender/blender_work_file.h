#pragma once

// A Task's Blender Work File, made by a background Blender from the factory
// startup scene and the normalised scene template, then linked to the Task.
// A file already at the target is linked without starting Blender.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"
#include "records/argument_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::blender {

inline constexpr std::string_view kWorkFileNameMismatchText =
    "Le nom du Work File ne correspond pas au chemin canonique de la Task.";
inline constexpr std::string_view kBlenderExitCodeText =
    "Blender a quitté avec le code {} pendant la création du Work File.";
inline constexpr std::string_view kBlenderNoWorkFileText =
    "Blender n'a pas créé le Work File attendu dans le dossier Drive local.";
inline constexpr std::string_view kBlenderEmptyWorkFileText = "Le Work File Blender créé est vide.";
inline constexpr std::string_view kBlenderCreationAbortedText =
    "La création Blender a quitté de façon inattendue: {}";

// The variables through which the work-file script receives its values: the
// Work File's path (which names the scene), the path it saves to (a temporary
// name beside it) and the template.
inline constexpr std::string_view kWorkFileVariable = "VARNEO_WORK_FILE";
inline constexpr std::string_view kWorkFileSaveVariable = "VARNEO_WORK_FILE_SAVE";
inline constexpr std::string_view kWorkFileTemplateVariable = "VARNEO_WORKFILE_TEMPLATE";

// Arguments as decoded (untrimmed). Waits for the whole Blender run, without
// a time limit: call it from the blocking pool.
Result<records::TaskFileLinkInfo> create_blender_work_file(
    commands::AppHandle& app, std::string_view project_id, std::string_view task_id,
    std::string_view relative_path, std::string_view file_name,
    const std::optional<std::string>& required_version,
    const std::optional<records::BlenderWorkfileTemplate>& work_file_template);

}  // namespace varneo::blender
