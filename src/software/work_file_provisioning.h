#pragma once

// A Task's Work File at its canonical place in the Project's Drive folder,
// written from a neutral template when none lies there yet, then linked to
// the Task. Blender requests go to the Blender Work File creation.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"
#include "records/argument_records.h"

namespace varneo::commands {
struct AppHandle;
class CommandTable;
}  // namespace varneo::commands

namespace varneo::software {

inline constexpr std::string_view kAutomaticCreationUnavailableText =
    "La création automatique n'est pas disponible pour cette application.";
inline constexpr std::string_view kWorkFileNameInvalidText = "Nom de Work File {} invalide.";
inline constexpr std::string_view kWorkFileNameUnreadableText = "Nom de Work File invalide.";
inline constexpr std::string_view kSoftwareNotDetectedText = "{} n'est pas détecté sur cette machine.";
inline constexpr std::string_view kCreatedWorkFileEmptyText = "Le Work File créé est vide.";
inline constexpr std::string_view kWorkFileCreationAbortedText =
    "La création du Work File a quitté de façon inattendue: {}";

// Arguments as decoded (untrimmed); the template serves Blender requests only.
Result<records::TaskFileLinkInfo> create_task_work_file(
    commands::AppHandle& app, std::string_view project_id, std::string_view task_id,
    std::string_view software_id, std::string_view relative_path, std::string_view file_name,
    const std::optional<std::string>& required_version,
    const std::optional<records::BlenderWorkfileTemplate>& work_file_template);

// provision_task_work_file, on the blocking pool.
void register_provisioning_commands(commands::CommandTable& table);

}  // namespace varneo::software
