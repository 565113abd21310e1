#include "json/parse.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/reader.h"

namespace varneo::json {

namespace {

// A repeated key keeps its first place and takes the last value.
void merge_repeated_keys(Object& members) {
  const std::size_t n = members.size();
  if (n < 2) return;
  std::vector<bool> dropped(n, false);
  bool any = false;
  if (n <= 8) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (!dropped[j] && members[j].key == members[i].key) {
          members[j].value = std::move(members[i].value);
          dropped[i] = any = true;
          break;
        }
      }
    }
  } else {
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto [it, inserted] = first.emplace(members[i].key, i);
      if (!inserted) {
        members[it->second].value = std::move(members[i].value);
        dropped[i] = any = true;
      }
    }
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

struct Frame {
  Value container;
  std::string key;  // objects: the key whose value is being read
  Reader::SeqAccess seq;
  Reader::MapAccess map;
};

}  // namespace

Result<Value> parse(std::string_view text) {
  return parse(text, static_cast<std::size_t>(-1));
}

Result<Value> parse(std::string_view text, std::size_t max_depth) {
  Reader r(text);
  std::vector<Frame> stack;
  Value current;
  for (;;) {
    // Read one value, or open a container.
    bool have_value = true;
    const int p = r.skip_whitespace();
    switch (p) {
      case Reader::kEnd:
        r.peek_error(kEofWhileParsingValue);
        break;
      case 'n':
        r.eat();
        if (r.parse_ident("ull")) current = Value();
        break;
      case 't':
        r.eat();
        if (r.parse_ident("rue")) current = Value(true);
        break;
      case 'f':
        r.eat();
        if (r.parse_ident("alse")) current = Value(false);
        break;
      case '"': {
        r.eat();
        std::string s;
        if (r.parse_string(s)) current = Value(std::move(s));
        break;
      }
      case '[':
        if (stack.size() >= max_depth) return fail((r.peek_error(kRecursionLimitExceeded), r.message()));
        r.eat();
        stack.push_back(Frame{Value::array(), {}, {}, {}});
        have_value = false;
        break;
      case '{':
        if (stack.size() >= max_depth) return fail((r.peek_error(kRecursionLimitExceeded), r.message()));
        r.eat();
        stack.push_back(Frame{Value::object(), {}, {}, {}});
        have_value = false;
        break;
      case '-':
        r.eat();
        r.parse_number(false, current);
        break;
      default:
        if (p >= '0' && p <= '9') {
          r.parse_number(true, current);
        } else {
          r.peek_error(kExpectedValue);
        }
        break;
    }
    if (r.failed()) return fail(r.message());

    // Hand the value to its container; close the containers that end here.
    for (;;) {
      if (stack.empty()) {
        if (!r.end()) return fail(r.message());
        return current;
      }
      Frame& top = stack.back();
      bool has = false;
      if (top.container.is_array()) {
        if (have_value) top.container.as_array().push_back(std::move(current));
        if (!r.has_next_element(top.seq, has)) return fail(r.message());
        if (has) break;
        r.end_seq();
      } else {
        if (have_value) top.container.as_object().push_back(Member{std::move(top.key), std::move(current)});
        if (!r.has_next_key(top.map, has)) return fail(r.message());
        if (has) {
          r.eat();
          if (!r.parse_string(top.key) || !r.parse_object_colon()) return fail(r.message());
          break;
        }
        r.end_map();
        merge_repeated_keys(top.container.as_object());
      }
      current = std::move(top.container);
      stack.pop_back();
      have_value = true;
    }
  }
}

}  // namespace varneo::json
