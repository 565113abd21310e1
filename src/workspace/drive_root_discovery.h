#pragma once

// Finding a Project's local Drive folder without the user, and repairing a
// saved root that lies inside the Project's real folder (a nested duplicate):
// the Project's linked Work Files go back to their places under the real
// folder. No Work File is ever replaced or lost on the way.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/answer_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::workspace {

using commands::AppHandle;

inline constexpr std::string_view kDriveFolderNameLabel = "Nom du dossier Drive du projet";
inline constexpr std::string_view kProjectsRootNameLabel = "Nom du Projects Root";
inline constexpr std::string_view kSeveralDriveFoldersText =
    "Varneo a trouvé plusieurs dossiers locaux possibles pour ce projet. Utilise la localisation manuelle "
    "une "
    "seule fois pour lever l'ambiguïté.\n- {}";
inline constexpr std::string_view kDriveDiscoveryAbortedText =
    "La détection automatique du dossier Drive a quitté de façon inattendue: {}";
inline constexpr std::string_view kRepairWorkFolderText =
    "Impossible de préparer le bon dossier WORK pendant la réparation du Project Root: {}";
inline constexpr std::string_view kRepairMoveText =
    "Varneo a corrigé la racine du Project, mais n'a pas pu déplacer le Work File créé dans l'ancien chemin "
    "dupliqué: {}";
// At most this many candidates are named in the text for several.
inline constexpr std::size_t kListedDriveCandidates = 5;

// The command's body: the saved root judged (kept, repaired or forgotten),
// then the search. None when nothing was found.
Result<std::optional<records::ProjectDriveRootInfo>> locate_project_drive_root(
    AppHandle& app, std::string_view project_id, std::string_view project_folder_name,
    std::optional<std::string_view> projects_root_name);

// One tried path: kept, in canonical form when that succeeds, unless it is
// not an existing folder or a candidate with the same lower-cased text was
// kept before.
void add_drive_candidate(std::vector<std::filesystem::path>& candidates, std::set<std::string>& seen,
                         std::filesystem::path tried);

// Moves the Project's linked Work Files from under the old root to the same
// relative places under the new root and re-points their links. A target
// that exists is never replaced: the link is re-pointed to it, or, when it
// appeared during the move, the repair stops with the move's text.
Result<void> repair_project_drive_root(AppHandle& app, std::string_view project_id,
                                       const std::filesystem::path& old_root,
                                       const std::filesystem::path& new_root);

// Removes start and its ancestors while they are empty, never stop itself.
void prune_emptied_folders(const std::filesystem::path& start, const std::filesystem::path& stop);

std::string repair_work_folder_error(std::string_view os_error_text);
std::string repair_move_error(std::string_view os_error_text);

}  // namespace varneo::workspace
