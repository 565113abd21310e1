#pragma once

// Neutral starter Work Files for the applications that have no scripting run
// of their own: an OBJ cube, a flat white PSD and an empty Premiere xmeml
// project. Their callers create the folder, test the target and link the file.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::software {

inline constexpr std::string_view kNeutralObjErrorText = "Impossible de créer le mesh de départ neutre: {}";
inline constexpr std::string_view kNeutralPsdErrorText = "Impossible de créer le document PSD neutre: {}";
inline constexpr std::string_view kNeutralPremiereErrorText =
    "Impossible de créer le projet Premiere neutre: {}";
inline constexpr std::string_view kWorkFolderCreateErrorText =
    "Impossible de créer le dossier WORK local dans Google Drive: {}";
inline constexpr std::string_view kWorkFileVerifyErrorText = "Impossible de vérifier le Work File créé: {}";
inline constexpr std::string_view kDefaultPremiereProjectName = "Varneo Work File";

// Fixed contents (the Premiere project is named after its file).
std::string neutral_obj_contents();
std::string neutral_psd_contents();
std::string neutral_premiere_project_contents(std::string_view project_name);

// The file's stem, XML-escaped; the default name when the path has no final
// component or it is not valid Unicode.
std::string premiere_project_name(const std::filesystem::path& target);

// Each writer makes a new file holding the whole content. The content goes to
// a temporary file beside the target first and is then moved in without
// replacing anything, so a cut-off write never leaves a partial Work File at
// the target and a file that appears there meanwhile is left as it is (the
// writer then fails). Errors carry the OS error text.
Result<void> write_neutral_obj(const std::filesystem::path& target);
Result<void> write_neutral_psd(const std::filesystem::path& target);
Result<void> write_neutral_premiere_project(const std::filesystem::path& target);

// The callers' texts around an OS error text.
std::string work_folder_create_error(std::string_view os_error);
std::string work_file_verify_error(std::string_view os_error);

}  // namespace varneo::software
