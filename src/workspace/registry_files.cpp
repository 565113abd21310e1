#include "workspace/registry_files.h"

#include <algorithm>
#include <map>
#include <memory>

#include "commands/app_handle.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "workspace/file_system.h"

namespace varneo::workspace {

namespace fs = std::filesystem;
using namespace records;

namespace {

constexpr std::string_view kResolveFolderText = "Impossible de résoudre le dossier local Varneo: {}";
constexpr std::string_view kCreateFolderText = "Impossible de créer le dossier local Varneo: {}";
// The resolver's own cause when the known folder cannot be obtained.
constexpr std::string_view kUnknownPathCause = "unknown path";
constexpr std::string_view kNotUtf8Cause = "stream did not contain valid UTF-8";

struct RegistryTexts {
  std::string_view file_name;
  std::string_view read;
  std::string_view invalid;
  std::string_view serialize;
  std::string_view save;
};

template <class Registry>
struct Traits;

template <>
struct Traits<TaskFileRegistry> {
  static constexpr RegistryTexts kTexts{
      kTaskFileRegistryName,
      "Impossible de lire les ponts locaux Varneo: {}",
      "Le registre local des ponts Varneo est invalide: {}",
      "Impossible de sérialiser les ponts locaux Varneo: {}",
      "Impossible d'enregistrer les ponts locaux Varneo: {}",
  };
  static Result<TaskFileRegistry> parse(std::string_view text) {
    return deserialize_task_file_registry(text);
  }
  static std::string write(const TaskFileRegistry& r) { return serialize_task_file_registry(r); }
};

template <>
struct Traits<ProjectDriveRootRegistry> {
  static constexpr RegistryTexts kTexts{
      kProjectDriveRootRegistryName,
      "Impossible de lire les dossiers Drive locaux: {}",
      "Le registre local des dossiers Drive est invalide: {}",
      "Impossible de sérialiser les dossiers Drive locaux: {}",
      "Impossible d'enregistrer les dossiers Drive locaux: {}",
  };
  static Result<ProjectDriveRootRegistry> parse(std::string_view text) {
    return deserialize_project_drive_root_registry(text);
  }
  static std::string write(const ProjectDriveRootRegistry& r) {
    return serialize_project_drive_root_registry(r);
  }
};

template <>
struct Traits<DesktopAccountRegistry> {
  static constexpr RegistryTexts kTexts{
      kDesktopAccountRegistryName,
      "Impossible de lire les comptes Varneo Desktop: {}",
      "Le registre local des comptes Varneo est invalide: {}",
      "Impossible de sérialiser les comptes Varneo Desktop: {}",
      "Impossible d'enregistrer les comptes Varneo Desktop: {}",
  };
  static Result<DesktopAccountRegistry> parse(std::string_view text) {
    return deserialize_desktop_account_registry(text);
  }
  static std::string write(const DesktopAccountRegistry& r) { return serialize_desktop_account_registry(r); }
};

Result<fs::path> registry_path(AppHandle& app, std::string_view file_name) {
  auto folder = app_data_folder(app);
  if (!folder) return fail(folder.error());
  return *folder / utf8_to_path(file_name);
}

// One lock per registry file for the life of the process.
std::mutex& file_lock(const fs::path& path) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(guard);
  auto& slot = locks[native_path_text(path)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

template <class Registry>
Result<Registry> load_from(const fs::path& path) {
  const RegistryTexts& texts = Traits<Registry>::kTexts;
  // Nothing there, or a folder: empty. Something there that cannot be
  // examined is a read failure, not an empty registry a save would replace.
  auto meta = file_metadata_if_present(path);
  if (!meta) return fail(text::fill(texts.read, {meta.error()}));
  if (!*meta || (*meta)->kind != FileKind::Regular) return Registry{};
  auto content = read_file(path);
  if (!content) return fail(text::fill(texts.read, {content.error()}));
  if (!text::is_valid_utf8(*content)) return fail(text::fill(texts.read, {kNotUtf8Cause}));
  if (text::is_blank(*content)) return Registry{};
  auto registry = Traits<Registry>::parse(*content);
  if (!registry) return fail(text::fill(texts.invalid, {registry.error()}));
  return registry;
}

template <class Registry>
Result<Registry> load(AppHandle& app) {
  auto path = registry_path(app, Traits<Registry>::kTexts.file_name);
  if (!path) return fail(path.error());
  // Windows cannot rename over a file that is open, so a read waits for a
  // save in progress rather than making it fail.
  std::lock_guard<std::mutex> hold(file_lock(*path));
  return load_from<Registry>(*path);
}

// The caller holds the file's lock.
template <class Registry>
Result<void> save_locked(AppHandle& app, const Registry& registry) {
  const RegistryTexts& texts = Traits<Registry>::kTexts;
  auto path = registry_path(app, texts.file_name);
  if (!path) return fail(path.error());
  const std::string content = Traits<Registry>::write(registry);
  if (auto written = replace_file(*path, content, Access::OwnerOnly); !written)
    return fail(text::fill(texts.save, {written.error()}));
  return {};
}

template <class Registry>
Result<void> save(AppHandle& app, const Registry& registry) {
  auto path = registry_path(app, Traits<Registry>::kTexts.file_name);
  if (!path) return fail(path.error());
  std::lock_guard<std::mutex> hold(file_lock(*path));
  return save_locked(app, registry);
}

template <class Record, class Id>
void remove_records(std::vector<Record>& list, std::string_view id, Id id_of) {
  std::erase_if(list, [&](const Record& r) { return id_of(r) == id; });
}

}  // namespace

template <class R>
Result<RegistryEdit<R>> open_registry_edit(AppHandle& app) {
  auto path = registry_path(app, Traits<R>::kTexts.file_name);
  if (!path) return fail(path.error());
  std::unique_lock<std::mutex> lock(file_lock(*path));
  auto registry = load_from<R>(*path);
  if (!registry) return fail(registry.error());
  RegistryEdit<R> edit(app, std::move(lock));
  edit.registry = std::move(*registry);
  return edit;
}

template <class Registry>
Result<void> RegistryEdit<Registry>::save() {
  return save_locked(*app_, registry);
}

template class RegistryEdit<TaskFileRegistry>;
template class RegistryEdit<ProjectDriveRootRegistry>;
template class RegistryEdit<DesktopAccountRegistry>;

Result<fs::path> app_data_folder(AppHandle& app) {
  platform::KnownFolders* folders = app.platform ? app.platform->folders : nullptr;
  if (!folders) return fail(text::fill(kResolveFolderText, {kUnknownPathCause}));
  auto roaming = folders->roaming_app_data();
  if (!roaming) return fail(text::fill(kResolveFolderText, {kUnknownPathCause}));
  fs::path folder = *roaming / utf8_to_path(kAppIdentifier);
  if (auto made = create_folder_with_parents(folder, Access::OwnerOnly); !made)
    return fail(text::fill(kCreateFolderText, {made.error()}));
  return folder;
}

Result<fs::path> task_file_registry_path(AppHandle& app) {
  return registry_path(app, kTaskFileRegistryName);
}
Result<fs::path> project_drive_root_registry_path(AppHandle& app) {
  return registry_path(app, kProjectDriveRootRegistryName);
}
Result<fs::path> desktop_account_registry_path(AppHandle& app) {
  return registry_path(app, kDesktopAccountRegistryName);
}

Result<TaskFileRegistry> load_task_file_registry(AppHandle& app) {
  return load<TaskFileRegistry>(app);
}
Result<ProjectDriveRootRegistry> load_project_drive_root_registry(AppHandle& app) {
  return load<ProjectDriveRootRegistry>(app);
}
Result<DesktopAccountRegistry> load_desktop_account_registry(AppHandle& app) {
  return load<DesktopAccountRegistry>(app);
}

Result<TaskFileRegistryEdit> edit_task_file_registry(AppHandle& app) {
  return open_registry_edit<TaskFileRegistry>(app);
}
Result<ProjectDriveRootRegistryEdit> edit_project_drive_root_registry(AppHandle& app) {
  return open_registry_edit<ProjectDriveRootRegistry>(app);
}
Result<DesktopAccountRegistryEdit> edit_desktop_account_registry(AppHandle& app) {
  return open_registry_edit<DesktopAccountRegistry>(app);
}

Result<void> save_task_file_registry(AppHandle& app, const TaskFileRegistry& registry) {
  return save(app, registry);
}
Result<void> save_project_drive_root_registry(AppHandle& app, const ProjectDriveRootRegistry& registry) {
  return save(app, registry);
}
Result<void> save_desktop_account_registry(AppHandle& app, const DesktopAccountRegistry& registry) {
  return save(app, registry);
}

void remove_task_file_link_records(std::vector<TaskFileLinkRecord>& links, std::string_view task_id) {
  remove_records(links, task_id, [](const TaskFileLinkRecord& r) -> const std::string& { return r.task_id; });
}
void remove_project_drive_root_records(std::vector<ProjectDriveRootRecord>& roots,
                                       std::string_view project_id) {
  remove_records(roots, project_id,
                 [](const ProjectDriveRootRecord& r) -> const std::string& { return r.project_id; });
}
void remove_desktop_account_records(std::vector<DesktopAccountRecord>& accounts,
                                    std::string_view account_id) {
  remove_records(accounts, account_id,
                 [](const DesktopAccountRecord& r) -> const std::string& { return r.accountId; });
}

// std::string orders by char_traits<char>, which compares bytes as unsigned.
void stable_sort_task_file_links(std::vector<TaskFileLinkRecord>& links) {
  std::stable_sort(links.begin(), links.end(), [](const TaskFileLinkRecord& a, const TaskFileLinkRecord& b) {
    return a.task_id < b.task_id;
  });
}
void stable_sort_project_drive_roots(std::vector<ProjectDriveRootRecord>& roots) {
  std::stable_sort(roots.begin(), roots.end(),
                   [](const ProjectDriveRootRecord& a, const ProjectDriveRootRecord& b) {
                     return a.project_id < b.project_id;
                   });
}

}  // namespace varneo::workspace
