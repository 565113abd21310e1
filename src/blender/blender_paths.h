#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::blender {

inline constexpr std::string_view kBlenderRelativePathText =
    "Impossible de calculer le chemin relatif Blender de cet Input.";

// The path from a Blender Work File to another file of the same Project in
// Blender's relative form ("//" then "/"-joined parts), both given relative to
// the Project root with either separator. Folder names match ignoring ASCII
// case only; the target keeps its own spelling.
Result<std::string> blender_relative_path(std::string_view work_file, std::string_view target);

}  // namespace varneo::blender
