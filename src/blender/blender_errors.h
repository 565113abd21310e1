#pragma once

// Texts of the Blender Work File creation and of the Publish collections
// reading. {} is an OS error text or a JSON reader's or writer's text.

#include <string>
#include <string_view>

namespace varneo::blender {

inline constexpr std::string_view kBlenderMissingText = "Blender n'est pas détecté sur cette machine.";
inline constexpr std::string_view kBlenderTemplateErrorText =
    "Impossible de préparer le template Blender: {}";
inline constexpr std::string_view kBlenderLaunchErrorText =
    "Impossible de lancer Blender pour créer le Work File: {}";
inline constexpr std::string_view kBlenderWorkFileNameText = "Nom de Work File Blender invalide.";
inline constexpr std::string_view kCollectionsParseErrorText =
    "Varneo n'a pas pu lire la liste des Collections Blender: {}";
inline constexpr std::string_view kCollectionsLaunchErrorText =
    "Impossible de lancer Blender pour inspecter ce Publish: {}";

std::string blender_missing_error();
std::string blender_template_error(std::string_view json_error);
std::string blender_launch_error(std::string_view os_error);
std::string blender_work_file_name_error();
std::string collections_parse_error(std::string_view json_error);
std::string collections_launch_error(std::string_view os_error);

}  // namespace varneo::blender
