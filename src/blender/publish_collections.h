#pragma once

// The collections a published Blender file holds, read by a background
// Blender, so the page can offer them as Inputs.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"

namespace varneo::commands {
struct AppHandle;
class CommandTable;
}  // namespace varneo::commands

namespace varneo::blender {

inline constexpr std::string_view kCollectionsMarker = "VARNEO_COLLECTIONS::";
// The run's token; the answer line is marker, token, "::", JSON.
inline constexpr std::string_view kCollectionsTokenVariable = "VARNEO_COLLECTIONS_TOKEN";
inline constexpr std::string_view kCollectionsUnreadableText =
    "Blender n'a pas pu lire les Collections de ce Publish. {}";
inline constexpr std::string_view kInspectionAbortedText =
    "L'inspection Blender Varneo a quitté de façon inattendue: {}";

// The collections script with the file's path as Base64 in its one hole.
std::string collections_script_for(std::string_view source_path_text);

// The answer from what Blender printed: the first trimmed output line that
// starts with the marker, the run's token and "::" decides; without one, the
// error stream's summary (or the output's, when the error stream is empty).
Result<std::vector<std::string>> collections_from_blender_output(std::string_view out, std::string_view err,
                                                                 std::string_view token);

Result<records::PublishCollections> read_publish_collections(
    commands::AppHandle& app, std::string_view project_id, std::string_view relative_path,
    const std::optional<std::string>& required_version);

}  // namespace varneo::blender
