#pragma once

// Two fake Program Files roots and a fake local application-data folder, named
// by the environment as Windows would name them.

#include <filesystem>
#include <string>

#include "../workspace/workspace_fixture.h"
#include "common/paths.h"
#include "support/fixed_environment.h"

namespace varneo::testing {

struct SoftwareMachine {
  TempDir temp;
  FixedEnvironment env;
  fs::path pf1 = temp.path() / "Program Files";
  fs::path pf2 = temp.path() / "Program Files (x86)";
  fs::path local = temp.path() / "Local";

  SoftwareMachine() {
    env.vars["PROGRAMFILES"] = path_to_utf8(pf1);
    env.vars["PROGRAMFILES(X86)"] = path_to_utf8(pf2);
    env.vars["LOCALAPPDATA"] = path_to_utf8(local);
  }
  // A file below a root, with its parents; "a/b/c.exe" style, '/' separated.
  fs::path file(const fs::path& root, std::string_view relative) const {
    const fs::path p = root / utf8_to_path(relative);
    write_bytes(p, "MZ");
    return p;
  }
  fs::path dir(const fs::path& root, std::string_view relative) const {
    const fs::path p = root / utf8_to_path(relative);
    fs::create_directories(p);
    return p;
  }
};

// The path text detection reports for a path built by the fixture.
inline std::string reported(const fs::path& p) {
  return path_to_utf8(p.lexically_normal());
}

}  // namespace varneo::testing
