#pragma once

// The checks every Blender Inputs operation makes before it starts Blender:
// the Task's Blender Work File (W) inside its Project's Drive folder, the
// Blender to run, and no Blender session already open.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::commands {
struct AppHandle;
}
namespace varneo::platform {
class Environment;
class Processes;
}  // namespace varneo::platform

namespace varneo::blender_inputs {

inline constexpr std::string_view kConfigureDriveRootText = "Configure le dossier Drive local du projet.";
inline constexpr std::string_view kDriveRootUnavailableText = "Le dossier Drive est indisponible.";
inline constexpr std::string_view kLinkWorkFileFirstText = "Relie d'abord un Work File à cette Task.";
inline constexpr std::string_view kNeedsBlenderWorkFileText = "Cette opération nécessite un W Blender.";
inline constexpr std::string_view kWorkFileMissingText = "Le Work File est absent du disque.";
inline constexpr std::string_view kWorkFileOutsideRootText =
    "Le W doit rester dans le dossier Drive du projet.";
inline constexpr std::string_view kBlenderNotInstalledText = "Blender n'est pas installé.";
inline constexpr std::string_view kCannotCheckSessionsText =
    "Impossible de vérifier les sessions Blender : {}";
inline constexpr std::string_view kSessionsCheckFailedText =
    "Impossible de vérifier les sessions Blender ouvertes.";
inline constexpr std::string_view kBlenderRunningText =
    "Enregistre et ferme Blender avant de préparer ce W. La mise à jour ouvre une nouvelle session pour "
    "éviter "
    "tout conflit avec des changements non enregistrés.";

struct TaskBlenderWorkFile {
  std::filesystem::path root;       // canonical
  std::filesystem::path work_file;  // canonical, under root
};

// Ids are compared as received (trimming serves the length test only).
Result<TaskBlenderWorkFile> resolve_task_blender_work_file(commands::AppHandle& app,
                                                           std::string_view project_id,
                                                           std::string_view task_id);

// The Blender for the Project's required version.
Result<std::filesystem::path> find_blender_executable(platform::Environment& env,
                                                      const std::optional<std::string>& required_version);

// Refuses while any process named blender.exe runs (any ASCII case), or when
// that cannot be known.
Result<void> ensure_blender_not_running(platform::Processes& processes);

// Whether a canonical path lies below a canonical folder, by whole components.
bool path_is_under(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace varneo::blender_inputs
