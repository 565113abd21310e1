#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::json {
class Value;
}

namespace varneo::commands {

inline constexpr std::string_view kPayloadTooLarge = "the arguments are larger than 16 MiB";

// The arguments of one page call: a parsed JSON value (normally an object of
// named arguments) or, when the page sent a byte array, raw bytes. Cheap to
// copy and safe to move into a task.
class Payload {
 public:
  Payload();  // the empty JSON object
  static Payload from_json(json::Value value);
  static Payload from_bytes(std::string bytes);
  // Parses the page's JSON text; a text that is not one JSON value gives the
  // reader's message. What no real argument comes near is refused before it
  // costs memory: more than kMaxBytes of text, or arrays and objects nested
  // deeper than kMaxDepth.
  static Result<Payload> parse(std::string_view json_text);
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxDepth = 512;

  bool is_bytes() const { return !json_; }
  const json::Value* json() const { return json_.get(); }  // null for bytes
  const std::string& bytes() const { return bytes_; }

 private:
  std::shared_ptr<const json::Value> json_;
  std::string bytes_;
};

}  // namespace varneo::commands
