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

namespace {

// The application to start, or the text for one that is not installed.
Result<SoftwareInfo> installed_application(platform::Platform& ports, std::string_view software_id,
                                           const std::optional<std::string>& required_version) {
  auto info = resolve_software(*ports.env, software_id, required_version);
  if (!info) return fail(info.error());
  if (!info->executable_path) return fail(text::fill(kNotDetectedText, {info->name}));
  return info;
}

platform::ProcessSpec application_start(const SoftwareInfo& info) {
  platform::ProcessSpec spec;
  spec.program = utf8_to_path(*info.executable_path);
  return spec;
}

}  // namespace

Result<void> launch_software(platform::Platform& ports, std::string_view software_id,
                             const std::optional<std::string>& required_version) {
  auto info = installed_application(ports, software_id, required_version);
  if (!info) return fail(info.error());
  if (auto started = ports.processes->start_detached(application_start(*info)); !started)
    return fail(text::fill(kLaunchFailedText, {info->name, started.error()}));
  return {};
}

Result<std::optional<records::OpenedSoftwareFile>> pick_and_open_file(
    platform::Platform& ports, std::string_view software_id,
    const std::optional<std::string>& required_version) {
  auto info = installed_application(ports, software_id, required_version);
  if (!info) return fail(info.error());
  OpenFileDialog dialog = software_file_dialog(software_id);
  dialog.title = text::fill(kOpenInDialogTitle, {info->name});
  const auto chosen = ports.dialogs->pick_file(dialog.title, dialog.filters);
  if (!chosen) return std::optional<records::OpenedSoftwareFile>{};
  if (!workspace::regular_file_exists(*chosen)) return fail(std::string(kFileNotAccessibleText));
  platform::ProcessSpec spec = application_start(*info);
  spec.args = {workspace::native_path_text(*chosen)};
  if (auto started = ports.processes->start_detached(spec); !started)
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
