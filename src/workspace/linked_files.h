#pragma once

// Putting a local file in front of the artist: a Task's linked Work File
// opened in its application or shown in the file manager, a picked file made
// the Task's Work File, and a Project version's file opened by its path
// relative to the Project's Drive folder.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::workspace {

using commands::AppHandle;

inline constexpr std::string_view kLocalFileGoneText =
    "Le fichier local n'existe plus. Utilise « Change » pour relier la Task à son nouvel emplacement.";
inline constexpr std::string_view kRevealFailedText = "Impossible d'ouvrir l'Explorateur Windows: {}";
inline constexpr std::string_view kPickAndLinkTitle = "Varneo · Relier la Task à {}";
inline constexpr std::string_view kVersionNotSyncedText =
    "Cette version Edit n'est pas encore disponible dans le dossier Drive local de ce projet. Attends la "
    "synchronisation Google Drive puis réessaie.";
inline constexpr std::string_view kOpenVersionFailedText = "Impossible d'ouvrir cette version dans {}: {}";
inline constexpr std::string_view kVersionMetadataText =
    "La version a été ouverte mais Varneo n'a pas pu lire ses métadonnées: {}";
inline constexpr std::string_view kVersionFallbackName = "Review Version";

Result<records::TaskFileLinkInfo> open_task_file(AppHandle& app, std::string_view task_id,
                                                 const std::optional<std::string>& required_version);
Result<records::TaskFileLinkInfo> show_task_file_in_explorer(AppHandle& app, std::string_view task_id);
// None when the dialog is cancelled (nothing is written then).
Result<std::optional<records::TaskFileLinkInfo>> pick_and_link_task_file(
    AppHandle& app, std::string_view task_id, std::string_view software_id,
    const std::optional<std::string>& required_version, const std::optional<std::string>& project_id);
Result<records::ProjectVersionFileInfo> open_project_version_file(
    AppHandle& app, std::string_view project_id, std::string_view software_id, std::string_view relative_path,
    const std::optional<std::string>& required_version);

}  // namespace varneo::workspace
