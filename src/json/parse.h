#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace varneo::json {

// Parses one JSON value with only JSON white space around it. A failure is one
// text: "<message> at line L column C" (columns in bytes).
Result<Value> parse(std::string_view text);
// The same, refusing arrays and objects nested deeper than max_depth with
// "recursion limit exceeded at line L column C" (at the bracket too many).
Result<Value> parse(std::string_view text, std::size_t max_depth);

}  // namespace varneo::json
