#include "commands/payload.h"

#include "json/parse.h"
#include "json/value.h"

namespace varneo::commands {

Payload::Payload() : json_(std::make_shared<const json::Value>(json::Value::object())) {}

Payload Payload::from_json(json::Value value) {
  Payload p;
  p.json_ = std::make_shared<const json::Value>(std::move(value));
  return p;
}

Payload Payload::from_bytes(std::string bytes) {
  Payload p;
  p.json_.reset();
  p.bytes_ = std::move(bytes);
  return p;
}

Result<Payload> Payload::parse(std::string_view json_text) {
  if (json_text.size() > kMaxBytes) return fail(std::string(kPayloadTooLarge));
  auto value = json::parse(json_text, kMaxDepth);
  if (!value) return fail(value.error());
  return from_json(std::move(*value));
}

}  // namespace varneo::commands
