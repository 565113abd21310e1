#pragma once

#include <string_view>

namespace varneo::embedded {

// The Blender Inputs script (inputs_script.py), compiled in byte for byte. It
// runs as the text of Blender's --python-expr and reads VARNEO_INPUT_CONFIG.
extern const std::string_view kInputsScript;

}  // namespace varneo::embedded
