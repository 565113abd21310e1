#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::blender {

inline constexpr std::string_view kNoBlenderDetailText = "Aucun détail Blender disponible.";
inline constexpr std::size_t kBlenderOutputTailChars = 1600;

// One line of detail from what a Blender process printed on one stream: the
// last 1600 characters of the lossy UTF-8 text, every run of white space made
// one blank, trimmed; a fixed text when nothing is left. The tail is taken
// before the white space is collapsed, so the answer is never longer than it.
std::string summarize_blender_output(std::string_view bytes);

// A background run's answer token, handed to its script in an environment
// variable: 128 bits from the system's random source, as hex. Blender prints
// what an opened file stores (library paths, the file's own name, line breaks
// included), so only a line that carries the run's token is the script's.
inline constexpr std::size_t kRunTokenBytes = 16;
Result<std::string> new_run_token();

}  // namespace varneo::blender
