#include "workspace/drive_root_discovery.h"

#include <array>

#include "commands/app_handle.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/unicode_lower.h"
#include "platform/drive_bases.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "workspace/file_moves.h"
#include "workspace/file_system.h"
#include "workspace/id_rules.h"
#include "workspace/path_rules.h"
#include "workspace/project_drive_roots.h"
#include "workspace/project_folders.h"
#include "workspace/registry_files.h"

namespace varneo::workspace {

namespace fs = std::filesystem;
using records::ProjectDriveRootInfo;
using records::ProjectDriveRootRecord;

namespace {

constexpr std::array<std::string_view, 3> kProfileDriveFolders = {"Google Drive", "My Drive", "Mon Drive"};
constexpr std::array<std::string_view, 2> kMyDriveFolders = {"My Drive", "Mon Drive"};
constexpr std::array<std::string_view, 4> kSharedDrivesFolders = {"Shared drives", "Shared Drives",
                                                                  "Drive partagés", "Drives partagés"};

fs::path canonical_or_same(const fs::path& path) {
  auto canonical = canonical_path(path);
  return canonical ? *std::move(canonical) : path;
}

// Component by component, exactly: letter case counts, and "\\?\G:\" is not
// "G:\".
bool is_under(const fs::path& path, const fs::path& base) {
  const std::string path_text = native_path_text(path);
  const std::string base_text = native_path_text(base);
  const PathParts p = split_path(path_text, kNativeFlavour);
  const PathParts b = split_path(base_text, kNativeFlavour);
  if (p.head != b.head || p.components.size() < b.components.size()) return false;
  for (std::size_t i = 0; i < b.components.size(); ++i)
    if (p.components[i] != b.components[i]) return false;
  return true;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return is_under(a, b) && is_under(b, a);
}

std::vector<fs::path> search_bases(AppHandle& app) {
  std::vector<fs::path> bases;
  platform::Platform* ports = app.platform;
  if (ports && ports->drives) bases = ports->drives->drive_roots();
  if (ports && ports->env) {
    if (auto profile = ports->env->get("USERPROFILE")) {
      for (auto name : kProfileDriveFolders) {
        fs::path base = utf8_to_path(*profile) / utf8_to_path(name);
        if (directory_exists(base)) bases.push_back(std::move(base));
      }
    }
  }
  return bases;
}

// The entries of a shared-drives folder that are existing folders, in the
// listing's order. A folder that cannot be listed gives none; an entry that
// cannot be read is skipped.
std::vector<fs::path> listed_folders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // The listing's type saves a test per entry; links are followed.
    if (it->is_directory(entry_ec)) out.push_back(it->path());
  }
  return out;
}

std::vector<fs::path> search_candidates(AppHandle& app, const std::string& folder_name,
                                        const std::optional<std::string>& projects_root_name) {
  std::vector<fs::path> candidates;
  std::set<std::string> seen;
  const fs::path folder = utf8_to_path(folder_name);
  const std::optional<fs::path> projects_root =
      projects_root_name ? std::optional(utf8_to_path(*projects_root_name)) : std::nullopt;
  const auto try_place = [&](const fs::path& place) {
    if (projects_root) add_drive_candidate(candidates, seen, place / *projects_root / folder);
    add_drive_candidate(candidates, seen, place / folder);
  };
  for (const fs::path& base : search_bases(app)) {
    try_place(base);
    for (auto name : kMyDriveFolders) try_place(base / utf8_to_path(name));
    for (auto name : kSharedDrivesFolders)
      for (const fs::path& shared : listed_folders(base / utf8_to_path(name))) try_place(shared);
  }
  return candidates;
}

// Replaces the Project's records by one for the folder, reloading the roots
// under their lock (a page command may have changed them meanwhile).
Result<std::optional<ProjectDriveRootInfo>> save_project_root(AppHandle& app, const std::string& project_id,
                                                              const fs::path& folder) {
  auto edit = edit_project_drive_root_registry(app);
  if (!edit) return fail(edit.error());
  auto& roots = edit->registry.roots;
  ProjectDriveRootRecord record{project_id, path_text(folder)};
  ProjectDriveRootInfo info = project_drive_root_info(record);
  remove_project_drive_root_records(roots, project_id);
  roots.push_back(std::move(record));
  stable_sort_project_drive_roots(roots);
  if (auto saved = edit->save(); !saved) return fail(saved.error());
  return std::optional(std::move(info));
}

Result<void> forget_project_root(AppHandle& app, const std::string& project_id) {
  auto edit = edit_project_drive_root_registry(app);
  if (!edit) return fail(edit.error());
  remove_project_drive_root_records(edit->registry.roots, project_id);
  return edit->save();
}

std::string several_candidates_text(const std::vector<fs::path>& candidates) {
  std::string list;
  for (std::size_t i = 0; i < candidates.size() && i < kListedDriveCandidates; ++i) {
    if (i) list += "\n- ";
    list += path_text(candidates[i]);
  }
  return text::fill(kSeveralDriveFoldersText, {list});
}

}  // namespace

std::string repair_work_folder_error(std::string_view os_error_text) {
  return text::fill(kRepairWorkFolderText, {os_error_text});
}

std::string repair_move_error(std::string_view os_error_text) {
  return text::fill(kRepairMoveText, {os_error_text});
}

void add_drive_candidate(std::vector<fs::path>& candidates, std::set<std::string>& seen, fs::path tried) {
  if (!directory_exists(tried)) return;
  fs::path path = canonical_or_same(tried);
  if (!seen.insert(text::unicode_lower(path_text(path))).second) return;
  candidates.push_back(std::move(path));
}

void prune_emptied_folders(const fs::path& start, const fs::path& stop) {
  fs::path current = start;
  while (!same_path(current, stop)) {
    if (!remove_empty_folder(current)) return;
    fs::path parent = current.parent_path();
    if (parent.empty() || parent == current) return;
    current = std::move(parent);
  }
}

Result<void> repair_project_drive_root(AppHandle& app, std::string_view project_id, const fs::path& old_root,
                                       const fs::path& new_root) {
  const fs::path old_canonical = canonical_or_same(old_root);
  const fs::path new_canonical = canonical_or_same(new_root);
  if (same_path(old_canonical, new_canonical) || !is_under(old_canonical, new_canonical)) return {};

  // The links stay locked for this one edit: the moves are local and short,
  // and no page command may re-point a link between its move and its save.
  auto edit = edit_task_file_registry(app);
  if (!edit) return fail(edit.error());
  bool changed = false;
  // A failing step first saves the links already changed, so that they match
  // the disk; should that save fail too, its text is the answer.
  const auto stop = [&](std::string text) -> Result<void> {
    if (changed)
      if (auto saved = edit->save(); !saved) return fail(saved.error());
    return fail(std::move(text));
  };
  for (auto& link : edit->registry.links) {
    if (!link.project_id || *link.project_id != project_id || !link.project_relative_path) continue;
    auto relative = validate_work_file_relative_path(*link.project_relative_path);
    if (!relative) return stop(relative.error());
    const fs::path file = utf8_to_path(link.file_path);
    if (!non_directory_exists(file)) continue;
    const fs::path work_file = canonical_or_same(file);
    if (!is_under(work_file, old_canonical)) continue;
    fs::path target = new_canonical;
    for (const auto& segment : relative->segments) target /= utf8_to_path(segment);
    if (!non_directory_exists(target)) {
      if (auto made = create_folder_with_parents(target.parent_path()); !made)
        return stop(repair_work_folder_error(made.error()));
      // Never over a file that appeared at the target after the test above.
      if (auto moved = move_file_no_replace(work_file, target); !moved)
        return stop(repair_move_error(moved.error()));
      if (work_file.has_parent_path()) prune_emptied_folders(work_file.parent_path(), old_canonical);
    }
    link.file_path = path_text(target);
    changed = true;
  }
  if (changed) return edit->save();
  return {};
}

Result<std::optional<ProjectDriveRootInfo>> locate_project_drive_root(
    AppHandle& app, std::string_view project_id, std::string_view project_folder_name,
    std::optional<std::string_view> projects_root_name) {
  auto id = validate_project_id(project_id);
  if (!id) return fail(id.error());
  auto folder_name = validate_drive_folder_name(project_folder_name, kDriveFolderNameLabel);
  if (!folder_name) return fail(folder_name.error());
  std::optional<std::string> root_name;
  if (projects_root_name && !text::is_blank(*projects_root_name)) {
    auto name = validate_drive_folder_name(*projects_root_name, kProjectsRootNameLabel);
    if (!name) return fail(name.error());
    root_name = *std::move(name);
  }

  auto registry = load_project_drive_root_registry(app);
  if (!registry) return fail(registry.error());
  if (const auto* record = find_project_drive_root(registry->roots, *id)) {
    const fs::path saved = utf8_to_path(record->root_path);
    if (directory_exists(saved)) {
      if (is_project_folder(saved, *folder_name)) return std::optional(project_drive_root_info(*record));
      if (auto enclosing = find_project_folder_ancestor(saved, *folder_name)) {
        if (auto repaired = repair_project_drive_root(app, *id, saved, *enclosing); !repaired)
          return fail(repaired.error());
        return save_project_root(app, *id, *enclosing);
      }
    }
    if (auto forgotten = forget_project_root(app, *id); !forgotten) return fail(forgotten.error());
  }

  // No registry lock is held here: the search may wait on slow drives.
  const std::vector<fs::path> candidates = search_candidates(app, *folder_name, root_name);
  if (candidates.empty()) return std::optional<ProjectDriveRootInfo>();
  if (candidates.size() > 1) return fail(several_candidates_text(candidates));
  return save_project_root(app, *id, candidates.front());
}

}  // namespace varneo::workspace
