#include "blender/blender_paths.h"

#include "common/text.h"
#include "workspace/path_rules.h"

namespace varneo::blender {

Result<std::string> blender_relative_path(std::string_view work_file, std::string_view target) {
  auto from = workspace::validate_work_file_relative_path(work_file);
  if (!from) return fail(std::move(from.error()));
  auto to = workspace::validate_work_file_relative_path(target);
  if (!to) return fail(std::move(to.error()));

  const auto& folder = from->segments;  // its last segment is the file itself
  const std::size_t folder_size = folder.size() - 1;
  const auto& dest = to->segments;
  std::size_t shared = 0;
  while (shared < folder_size && shared < dest.size() && text::iequals_ascii(folder[shared], dest[shared]))
    ++shared;

  std::string out = "//";
  bool any = false;
  const auto add = [&](std::string_view part) {
    if (any) out += '/';
    out += part;
    any = true;
  };
  for (std::size_t i = shared; i < folder_size; ++i) add("..");
  for (std::size_t i = shared; i < dest.size(); ++i) add(dest[i]);
  if (!any) return fail(std::string(kBlenderRelativePathText));
  return out;
}

}  // namespace varneo::blender
