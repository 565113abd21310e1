#include "software/software_resolution.h"

#include "common/text.h"
#include "software/file_admission.h"

namespace varneo::software {

namespace {

constexpr std::string_view kBlenderId = "blender";

// The first install, newest first, with the required major and minor.
const BlenderInstall* select_install(const std::vector<BlenderInstall>& installs,
                                     const std::optional<std::string>& required) {
  if (installs.empty()) return nullptr;
  if (!required) return &installs.front();
  const VersionKey wanted = version_key(*required);
  for (const auto& install : installs) {
    const VersionKey key = version_key(install.version);
    if (key.major == wanted.major && key.minor == wanted.minor) return &install;
  }
  return nullptr;
}

std::vector<std::string> version_texts(const std::vector<BlenderInstall>& installs) {
  std::vector<std::string> texts;
  for (const auto& install : installs) texts.push_back(install.version);
  return texts;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

}  // namespace

Result<SoftwareInfo> resolve_software(platform::Environment& env, std::string_view software_id,
                                      const std::optional<std::string>& required_version) {
  if (software_id == kBlenderId) {
    auto required = parse_required_blender_version(required_version);
    if (!required) return fail(required.error());
    if (*required) {
      const auto installs = detect_blender_installs(env);
      const BlenderInstall* selected = select_install(installs, *required);
      if (!selected && installs.empty()) return fail(text::fill(kBlenderRequiredNoneText, {**required}));
      if (!selected)
        return fail(text::fill(kBlenderRequiredText, {**required, joined(version_texts(installs))}));
      return installed_software_info(kBlenderId, "Blender", selected->executable,
                                     "Blender " + selected->version, version_texts(installs));
    }
  }
  for (auto& info : detect_software(env))
    if (info.id == software_id) return std::move(info);
  return fail(std::string(kUnsupportedSoftwareText));
}

Result<SoftwareRequirementCheck> check_software_requirement(
    platform::Environment& env, std::string_view software_id,
    const std::optional<std::string>& required_version) {
  SoftwareRequirementCheck check;
  check.software_id = software_id;
  if (software_id != kBlenderId) {
    auto info = resolve_software(env, software_id, std::nullopt);
    if (!info) return fail(info.error());
    check.compatible = info->installed;
    check.detected_versions = std::move(info->available_versions);
    check.selected_version = std::move(info->version_label);
    return check;
  }
  auto required = parse_required_blender_version(required_version);
  if (!required) return fail(required.error());
  const auto installs = detect_blender_installs(env);
  const BlenderInstall* selected = select_install(installs, *required);
  check.required_version = *required;
  check.compatible = selected != nullptr;
  check.detected_versions = version_texts(installs);
  if (selected) check.selected_version = selected->version;
  return check;
}

}  // namespace varneo::software
