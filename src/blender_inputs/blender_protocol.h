#pragma once

// What the program and the Blender Inputs script say to each other: the
// configuration that goes in through VARNEO_INPUT_CONFIG, and the result the
// script answers with (a marked standard-output line, or a result file).

#include <map>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace varneo::blender_inputs {

inline constexpr std::string_view kInputConfigVariable = "VARNEO_INPUT_CONFIG";
inline constexpr std::string_view kResultMarker = "VARNEO_RESULT::";
// A background run's token; its result line is marker, token, "::", JSON.
inline constexpr std::string_view kResultTokenVariable = "VARNEO_RESULT_TOKEN";
inline constexpr std::string_view kInvalidResultText = "Réponse Blender invalide.";
inline constexpr std::string_view kOperationFailedText = "L'opération Blender a échoué.";

// Keys in byte order, as the serialised form lists them whatever order they
// were set in.
using BlenderInputConfig = std::map<std::string, json::Value, std::less<>>;

// Compact JSON, members in key order, non-ASCII characters as they are.
std::string serialize_blender_input_config(const BlenderInputConfig& config);
// The variable's value: standard Base64 with padding of that JSON text.
std::string encode_blender_input_config(const BlenderInputConfig& config);

// The result's data (null when it has none) when `ok` is the JSON literal
// true; otherwise its `error` string, or a fixed text.
Result<json::Value> parse_blender_operation_result(std::string_view bytes);

}  // namespace varneo::blender_inputs
