#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/known_folders.h"

namespace varneo::testing {

// Environment variables a test sets, by exact name; nothing else is set.
class FixedEnvironment : public platform::Environment {
 public:
  std::map<std::string, std::string, std::less<>> vars;
  std::optional<std::string> get(std::string_view name) override {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace varneo::testing
