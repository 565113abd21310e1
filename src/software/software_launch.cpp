#include "software/software_launch.h"

#include "common/paths.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "software/file_admission.h"
#include "software/software_catalog.h"
#include "software/software_resolution.h"
#include "workspace/file_system.h"

namespace varneo::software {

Result<SoftwareInfo> resolve_installed_software(platform::Environment& env, std::string_view software_id,
                                                const std::optional<std::string>& required_version) {
  auto info = resolve_software(env, software_id, required_version);
  if (!info) return fail(info.error());
  if (!info->executable_path) return fail(text::fill(kNotDetectedText, {info->name}));
  return info;
}

Result<void> start_software(platform::Processes& processes, const SoftwareInfo& info,
                            std::optional<std::string> argument) {
  platform::ProcessSpec launch;
  launch.program = utf8_to_path(info.executable_path.value_or(""));
  if (argument) launch.args.push_back(std::move(*argument));
  return processes.start_detached(launch);
}

Result<void> launch_software(platform::Platform& ports, std::string_view software_id,
                             const std::optional<std::string>& required_version) {
  auto info = resolve_installed_software(*ports.env, software_id, required_version);
  if (!info) return fail(info.error());
  if (auto started = start_software(*ports.processes, *info, std::nullopt); !started)
    return fail(text::fill(kLaunchFailedText, {info->name, started.error()}));
  return {};
}

Result<std::optional<records::OpenedSoftwareFile>> pick_and_open_file(
    platform::Platform& ports, std::string_view software_id,
    const std::optional<std::string>& required_version) {
  auto info = resolve_installed_software(*ports.env, software_id, required_version);
  if (!info) return fail(info.error());
  OpenFileDialog dialog = software_file_dialog(software_id);
  dialog.title = text::fill(kOpenInDialogTitle, {info->name});
  const auto chosen = ports.dialogs->pick_file(dialog.title, dialog.filters);
  if (!chosen) return std::optional<records::OpenedSoftwareFile>{};
  if (!workspace::regular_file_exists(*chosen)) return fail(std::string(kFileNotAccessibleText));
  if (auto started = start_software(*ports.processes, *info, workspace::native_path_text(*chosen)); !started)
    return fail(text::fill(kOpenInFailedText, {info->name, started.error()}));
  return std::optional<records::OpenedSoftwareFile>{
      records::OpenedSoftwareFile{info->id, info->name, workspace::path_text(*chosen)}};
}

Result<void> open_official_software_download(platform::Platform& ports, std::string_view software_id) {
  const auto url = official_download_url(software_id);
  if (!url) return fail(std::string(kUnsupportedSoftwareText));
  if (auto opened = ports.shell->open_url(*url); !opened)
    return fail(text::fill(kOfficialSiteFailedText, {opened.error()}));
  return {};
}

}  // namespace varneo::software
