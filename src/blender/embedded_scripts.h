#pragma once

#include <string_view>

namespace varneo::embedded {

// The Python scripts of this folder, compiled in byte for byte.
extern const std::string_view kWorkFileScript;

}  // namespace varneo::embedded
