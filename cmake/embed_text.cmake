# varneo_embed_text(<target> <input file> <C++ name>): compiles the file's bytes
# into <target> as `extern const std::string_view <C++ name>` (namespace
# varneo::embedded). Scripts stay plain files in the tree; the file is written
# at configure time, and an edit of the input re-runs the configure step.
function(varneo_embed_text target input name)
  get_filename_component(input_abs ${input} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input_abs})
  set(output ${CMAKE_BINARY_DIR}/generated/embedded/${name}.cpp)
  file(READ ${input_abs} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(CONFIGURE OUTPUT ${output} CONTENT
       "// Generated from ${input_abs}; do not edit.
#include <string_view>

namespace varneo::embedded {
namespace {
constexpr char kBytes[] = {${bytes}'\\0'};
}  // namespace
extern const std::string_view ${name};
const std::string_view ${name}(kBytes, ${size});
}  // namespace varneo::embedded
" @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
