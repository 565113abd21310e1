#include "software/software_detection.h"

#include "common/paths.h"
#include "platform/known_folders.h"
#include "software/blender_installs.h"
#include "software/folder_listing.h"
#include "software/install_orders.h"
#include "software/program_files.h"
#include "software/software_catalog.h"
#include "workspace/file_system.h"

namespace varneo::software {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstalledLabel = "Installed";
constexpr std::string_view kClipStudioLabel = "PRO / EX";

fs::path joined(fs::path base, std::initializer_list<std::string_view> components) {
  for (auto c : components) base /= utf8_to_path(c);
  return base;
}

// The first root \ path, roots outermost, that is an existing file.
std::optional<fs::path> first_fixed_path(
    const std::vector<fs::path>& roots,
    std::initializer_list<std::initializer_list<std::string_view>> paths) {
  for (const auto& root : roots)
    for (const auto& components : paths) {
      fs::path candidate = joined(root, components);
      if (workspace::regular_file_exists(candidate)) return candidate;
    }
  return std::nullopt;
}

SoftwareInfo single_label_info(std::string_view id, std::string_view name, const fs::path& executable,
                               std::string_view label) {
  return installed_software_info(id, name, executable, std::string(label), {std::string(label)});
}

// Sorted candidates tried in turn; the version list names every candidate.
SoftwareInfo first_candidate_holding(std::string_view id, std::string_view name,
                                     const std::vector<fs::path>& candidates,
                                     std::initializer_list<std::string_view> executable_components) {
  std::vector<std::string> versions;
  for (const auto& candidate : candidates)
    if (auto folder = workspace::final_component_text(candidate)) versions.push_back(std::move(*folder));
  for (const auto& candidate : candidates) {
    fs::path executable = joined(candidate, executable_components);
    if (workspace::regular_file_exists(executable))
      return installed_software_info(id, name, executable, workspace::final_component_text(candidate),
                                     std::move(versions));
  }
  return missing_software_info(id, name);
}

SoftwareInfo detect_blender(platform::Environment& env) {
  const auto installs = detect_blender_installs(env);
  if (installs.empty()) return missing_software_info("blender", "Blender");
  std::vector<std::string> versions;
  for (const auto& install : installs) versions.push_back(install.version);
  return installed_software_info("blender", "Blender", installs.front().executable,
                                 "Blender " + installs.front().version, std::move(versions));
}

SoftwareInfo detect_substance_painter(platform::Environment& env) {
  SoftwareInfo adobe =
      find_adobe_application(env, "substance-painter", "Substance 3D Painter", "Adobe Substance 3D Painter",
                             {"Adobe Substance 3D Painter.exe"});
  if (adobe.installed) return adobe;
  const auto found = first_fixed_path(
      program_files_roots(env),
      {{"Steam", "steamapps", "common", "Substance 3D Painter", "Adobe Substance 3D Painter.exe"},
       {"Steam", "steamapps", "common", "Substance Painter", "Substance Painter.exe"},
       {"Allegorithmic", "Substance Painter", "Substance Painter.exe"}});
  if (!found) return missing_software_info("substance-painter", "Substance 3D Painter");
  return single_label_info("substance-painter", "Substance 3D Painter", *found, kInstalledLabel);
}

SoftwareInfo detect_clip_studio_paint(platform::Environment& env) {
  std::vector<fs::path> roots = program_files_roots(env);
  // Taken as the environment gives it: not trimmed, not compared with the others.
  if (const auto local = env.get("LOCALAPPDATA")) roots.push_back(utf8_to_path(*local) / "Programs");
  std::optional<fs::path> found =
      first_fixed_path(roots, {{"CELSYS", "CLIP STUDIO 1.5", "CLIP STUDIO PAINT", "CLIPStudioPaint.exe"},
                               {"CELSYS", "CLIP STUDIO", "CLIP STUDIO PAINT", "CLIPStudioPaint.exe"},
                               {"CELSYS", "CLIP STUDIO PAINT", "CLIPStudioPaint.exe"},
                               {"CLIP STUDIO PAINT", "CLIPStudioPaint.exe"}});
  for (std::size_t i = 0; !found && i < roots.size(); ++i)
    found = find_executable_below(roots[i] / "CELSYS", "clipstudiopaint.exe", 5);
  if (!found) return missing_software_info("clip-studio-paint", "Clip Studio Paint");
  return single_label_info("clip-studio-paint", "Clip Studio Paint", *found, kClipStudioLabel);
}

SoftwareInfo detect_krita(platform::Environment& env) {
  const auto found = first_fixed_path(program_files_roots(env),
                                      {{"Krita (x64)", "bin", "krita.exe"}, {"Krita", "bin", "krita.exe"}});
  if (!found) return missing_software_info("krita", "Krita");
  return single_label_info("krita", "Krita", *found, kInstalledLabel);
}

SoftwareInfo detect_zbrush(platform::Environment& env) {
  constexpr std::string_view kExecutable = "ZBrush.exe";
  std::vector<fs::path> candidates;
  for (const auto& root : program_files_roots(env)) {
    collect_prefixed_dirs(root, "Maxon ZBrush", candidates);
    collect_prefixed_dirs(root, "ZBrush", candidates);
    for (const char* vendor : {"Maxon", "Pixologic"}) {
      const fs::path vendor_dir = root / vendor;
      collect_prefixed_dirs(vendor_dir, "ZBrush", candidates);
      if (auto found = find_executable_below(vendor_dir, kExecutable, 4))
        candidates.push_back(found->parent_path());
    }
  }
  small_sort_install_dirs(candidates);
  // A folder found by a prefix scan and by the search counts once.
  std::vector<fs::path> unique;
  for (auto& candidate : candidates)
    if (unique.empty() || !(unique.back() == candidate)) unique.push_back(std::move(candidate));
  return first_candidate_holding("zbrush", "ZBrush", unique, {kExecutable});
}

}  // namespace

SoftwareInfo missing_software_info(std::string_view id, std::string_view name) {
  SoftwareInfo info;
  info.id = id;
  info.name = name;
  info.official_download_url = official_download_url(id).value_or("");
  return info;
}

SoftwareInfo installed_software_info(std::string_view id, std::string_view name, const fs::path& executable,
                                     std::optional<std::string> label, std::vector<std::string> versions) {
  SoftwareInfo info = missing_software_info(id, name);
  info.installed = true;
  info.executable_path = workspace::path_text(executable);
  info.version_label = std::move(label);
  info.available_versions = std::move(versions);
  return info;
}

SoftwareInfo find_adobe_application(platform::Environment& env, std::string_view id, std::string_view name,
                                    std::string_view prefix,
                                    std::initializer_list<std::string_view> executable_components) {
  std::vector<fs::path> candidates;
  for (const auto& root : program_files_roots(env)) collect_prefixed_dirs(root / "Adobe", prefix, candidates);
  small_sort_install_dirs(candidates);
  return first_candidate_holding(id, name, candidates, executable_components);
}

std::vector<SoftwareInfo> detect_software(platform::Environment& env) {
  std::vector<SoftwareInfo> found;
  found.push_back(detect_blender(env));
  found.push_back(
      find_adobe_application(env, "photoshop", "Photoshop", "Adobe Photoshop", {"Photoshop.exe"}));
  found.push_back(find_adobe_application(env, "after-effects", "After Effects", "Adobe After Effects",
                                         {"Support Files", "AfterFX.exe"}));
  found.push_back(find_adobe_application(env, "premiere", "Premiere Pro", "Adobe Premiere Pro",
                                         {"Adobe Premiere Pro.exe"}));
  found.push_back(find_adobe_application(env, "illustrator", "Illustrator", "Adobe Illustrator",
                                         {"Support Files", "Contents", "Windows", "Illustrator.exe"}));
  found.push_back(detect_substance_painter(env));
  found.push_back(detect_clip_studio_paint(env));
  found.push_back(detect_krita(env));
  found.push_back(detect_zbrush(env));
  return found;
}

}  // namespace varneo::software
