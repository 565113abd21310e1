/*
 * Turns a BlenderInputConfig into the compact JSON and Base64 text handed to the script, and reads
 * the script's JSON result back into its data or its error text.
 */
#include "blender_inputs/blender_protocol.h"

#include "common/base64.h"
#include "json/parse.h"
#include "json/writer.h"

namespace varneo::blender_inputs {

std::string serialize_blender_input_config(const BlenderInputConfig& config) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : config) {
    if (!first) out += ',';
    first = false;
    json::write_string(out, key);
    out += ':';
    json::write_compact(out, value);
  }
  out += '}';
  return out;
}

std::string encode_blender_input_config(const BlenderInputConfig& config) {
  return base64_encode(serialize_blender_input_config(config));
}

Result<json::Value> parse_blender_operation_result(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return fail(std::string(kInvalidResultText));
  if (value->is_object()) {
    const json::Value* ok = value->find("ok");
    // Only the JSON literal true counts as success: "ok": 1 or "ok": "true" fall through to the
    // error path.
    if (ok && ok->is_bool() && ok->as_bool()) {
      const json::Value* data = value->find("data");
      return data ? *data : json::Value();
    }
    const json::Value* error = value->find("error");
    // A non-string error, or a result that is not an object, gets the fixed failure text instead.
    if (error && error->is_string()) return fail(error->as_string());
  }
  return fail(std::string(kOperationFailedText));
}

}  // namespace varneo::blender_inputs
