#include "platform/instance_lock.h"

#include <system_error>

#include "common/paths.h"
#include "platform/known_folders.h"

namespace varneo::platform {

namespace fs = std::filesystem;

Result<fs::path> single_instance_lock_path(std::string_view instance_name,
                                           const std::optional<fs::path>& own_folder,
                                           const fs::path& temp_folder) {
  const fs::path file_name = utf8_to_path(std::string(instance_name) + ".lock");
  if (instance_name.empty() || file_name.has_parent_path())
    return fail("invalid single-instance name `" + std::string(instance_name) + "`");
  for (const auto* folder : {own_folder ? &*own_folder : nullptr, &temp_folder})
    if (folder && folder->is_absolute()) return *folder / file_name;
  return fail("no absolute folder for the single-instance lock");
}

Result<fs::path> single_instance_lock_path(std::string_view instance_name, Platform& ports) {
  std::optional<fs::path> own;
#ifdef _WIN32
  if (ports.folders)
    if (auto local = ports.folders->local_app_data()) own = *local;
#else
  if (ports.env)
    if (auto runtime = ports.env->get("XDG_RUNTIME_DIR")) {
      std::error_code ec;
      if (fs::is_directory(*runtime, ec)) own = utf8_to_path(*runtime);
    }
#endif
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return single_instance_lock_path(instance_name, own, ec ? fs::path() : temp);
}

}  // namespace varneo::platform
