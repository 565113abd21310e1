#include "software/blender_installs.h"

#include "common/text.h"
#include "software/blender_version.h"
#include "software/install_orders.h"
#include "software/program_files.h"
#include "workspace/file_system.h"

namespace varneo::software {

namespace {

// The version text a candidate folder's name gives, or empty.
std::string install_version(const std::filesystem::path& candidate) {
  const std::string name = workspace::final_component_text(candidate).value_or("");
  const std::string_view trimmed = text::trim(name);
  constexpr std::string_view kLower = "blender", kCapital = "Blender";
  if (trimmed.size() < kLower.size()) return {};
  const std::string_view word = trimmed.substr(0, kLower.size());
  if (word != kLower && word != kCapital) return {};
  const std::string_view rest = text::trim(trimmed.substr(kLower.size()));
  return leading_version_text(rest);
}

}  // namespace

bool blender_install_sorts_before(const BlenderInstall& a, const BlenderInstall& b) {
  return version_key(a.version) > version_key(b.version);
}

void stable_sort_blender_installs(std::vector<BlenderInstall>& installs) {
  stable_sort_by(installs, blender_install_sorts_before);
}

std::vector<BlenderInstall> detect_blender_installs(platform::Environment& env) {
  std::vector<BlenderInstall> installs;
  for (const auto& root : program_files_roots(env)) {
    std::vector<std::filesystem::path> candidates;
    collect_prefixed_dirs(root / "Blender Foundation", "Blender", candidates);
    for (const auto& candidate : candidates) {
      std::filesystem::path executable = candidate / "blender.exe";
      if (!workspace::regular_file_exists(executable)) continue;
      std::string version = install_version(candidate);
      if (version.empty()) continue;
      bool duplicate = false;
      for (const auto& kept : installs)
        duplicate = duplicate || kept.version == version || kept.executable == executable;
      if (duplicate) continue;
      installs.push_back({std::move(version), std::move(executable)});
    }
  }
  stable_sort_blender_installs(installs);
  return installs;
}

}  // namespace varneo::software
