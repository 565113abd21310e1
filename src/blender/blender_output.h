#pragma once

#include <string>
#include <string_view>

namespace varneo::blender {

inline constexpr std::string_view kNoBlenderDetailText = "Aucun détail Blender disponible.";
inline constexpr std::size_t kBlenderOutputTailChars = 1600;

// One line of detail from what a Blender process printed on one stream: the
// last 1600 characters of the lossy UTF-8 text, every run of white space made
// one blank, trimmed; a fixed text when nothing is left. The tail is taken
// before the white space is collapsed, so the answer is never longer than it.
std::string summarize_blender_output(std::string_view bytes);

}  // namespace varneo::blender
