#pragma once

// The link of each Task to its local Work File, kept in the Task link
// registry, and the page's view of a link.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/answer_records.h"
#include "records/registry_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::workspace {

using commands::AppHandle;

inline constexpr std::string_view kNoWorkFileLinkedText = "Aucun Work File local n'est relié à cette Task.";
// The lookup text of the commands that open, reveal or upload the linked file.
inline constexpr std::string_view kNoLocalFileLinkedText = "Aucun fichier local n'est relié à cette Task.";
inline constexpr std::string_view kWorkFileOutsideDriveRootText =
    "Le Work File n'est pas situé dans le dossier Google Drive local configuré pour ce projet.";
inline constexpr std::string_view kLocalFileFallbackName = "Fichier local";

// The Task's link: the first record, in file order, whose task_id equals the
// (already trimmed) id byte for byte. A hand-edited file may hold several.
const records::TaskFileLinkRecord* find_task_file_link(const std::vector<records::TaskFileLinkRecord>& links,
                                                       std::string_view task_id);
records::TaskFileLinkRecord* find_task_file_link(std::vector<records::TaskFileLinkRecord>& links,
                                                 std::string_view task_id);

// Never fails; reads the file's metadata for its time and for exists.
records::TaskFileLinkInfo task_file_link_info(const records::TaskFileLinkRecord& record);

// Replaces the Task's link by one for a Work File inside the Project's Drive
// folder (the caller resolved both the file and its relative text); the
// registry is then sorted by task_id and saved.
Result<records::TaskFileLinkInfo> upsert_task_file_link(AppHandle& app, std::string_view task_id,
                                                        std::string_view project_id,
                                                        std::string_view software_id,
                                                        std::string_view software_name,
                                                        const std::filesystem::path& work_file,
                                                        std::string_view project_relative_path);

// Commands.
Result<std::vector<records::TaskFileLinkInfo>> list_task_file_links(AppHandle& app);
Result<void> unlink_task_file(AppHandle& app, std::string_view task_id);
Result<records::TaskFileLinkInfo> link_task_file_from_project_relative_path(AppHandle& app,
                                                                            std::string_view project_id,
                                                                            std::string_view task_id,
                                                                            std::string_view software_id,
                                                                            std::string_view relative_path);
Result<records::TaskFileLinkInfo> refresh_task_file_project_relative_path(AppHandle& app,
                                                                          std::string_view project_id,
                                                                          std::string_view task_id);

}  // namespace varneo::workspace
