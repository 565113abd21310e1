#pragma once

#include <string_view>

namespace varneo::embedded {

// The Python scripts of this folder, compiled in byte for byte.
extern const std::string_view kWorkFileScript;
// Holds one hole, "@VARNEO_SOURCE_PATH_BASE64@", for the Publish file's path.
extern const std::string_view kCollectionsScript;

}  // namespace varneo::embedded
