#pragma once

// The blocking work of the three Blender Inputs commands: inspect the saved
// Work File (W), link one collection of a Publish (P) into W through its
// immutable cache entry, and unlink an Input again. Link and unlink leave
// Blender open on W, changed and unsaved, for the artist.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "records/answer_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::blender_inputs {

inline constexpr std::string_view kInvalidCollectionText = "Collection Blender invalide.";
inline constexpr std::string_view kMissingFingerprintText =
    "Empreinte du Publish manquante. Actualise les Inputs.";
inline constexpr std::string_view kPublishNotSyncedText =
    "Le Publish n'est pas encore synchronisé sur ce poste.";
inline constexpr std::string_view kPublishOutsideRootText = "Le Publish sort du dossier Drive.";
inline constexpr std::string_view kCopyNotConfirmedText = "Copie d'Input non confirmée.";
inline constexpr std::string_view kWorkFileChangedText =
    "Le W a changé pendant la préparation. Relance l'opération.";

// The nine arguments of open_task_with_blender_input_link, as received.
struct BlenderInputLinkRequest {
  std::string project_id;
  std::string task_id;
  std::string input_id;
  std::string publish_file_id;
  std::string source_relative_path;
  std::string collection_name;
  std::optional<std::string> required_version;
  std::string expected_md5;
  std::uint32_t version_number = 0;
};

// Trimmed 1 to 128 bytes, and one path segment: the id names a folder of the
// cache entry, so "/", "\\", ":", NUL, control characters and "." or ".."
// (trimmed or not) are refused too.
Result<void> check_input_folder_id(std::string_view id);

// The script's inspect data: {"inputs": [...]}.
Result<json::Value> inspect_blender_inputs(commands::AppHandle& app, std::string_view project_id,
                                           std::string_view task_id,
                                           const std::optional<std::string>& required_version);

Result<void> unlink_blender_input(commands::AppHandle& app, std::string_view project_id,
                                  std::string_view task_id, std::string_view input_id,
                                  const std::optional<std::string>& required_version);

Result<records::BlenderInputLinkResult> link_blender_input(commands::AppHandle& app,
                                                           BlenderInputLinkRequest request);

// Every "\\" turned into "/", nothing else changed.
std::string to_forward_slashes(std::string_view text);

// A JSON value written compactly with every object's members in ascending
// byte order of their keys.
std::string to_sorted_json(const json::Value& value);

}  // namespace varneo::blender_inputs
