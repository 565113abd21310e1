#include "software/install_orders.h"

#include "common/text.h"
#include "workspace/file_system.h"

namespace varneo::software {

namespace {

std::string folder_key(const std::filesystem::path& dir) {
  const auto name = workspace::final_component_text(dir);
  return name ? text::ascii_lower(*name) : std::string();
}

}  // namespace

bool install_dir_sorts_before(const std::filesystem::path& a, const std::filesystem::path& b) {
  return folder_key(b) < folder_key(a);
}

void small_sort_install_dirs(std::vector<std::filesystem::path>& dirs) {
  stable_sort_by(dirs, install_dir_sorts_before);
}

}  // namespace varneo::software
