#pragma once

// Starting an application, empty or on a file picked in a dialog, and opening
// a vendor's download page. Started programs are let go at once: never waited
// for, watched or stopped.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"

namespace varneo::platform {
struct Platform;
class Environment;
class Processes;
}  // namespace varneo::platform

namespace varneo::software {

inline constexpr std::string_view kNotDetectedText = "{} n'est pas détecté sur cette machine.";
inline constexpr std::string_view kLaunchFailedText = "Impossible de lancer {}: {}";
inline constexpr std::string_view kOpenInFailedText = "Impossible d'ouvrir le fichier dans {}: {}";
inline constexpr std::string_view kOpenInDialogTitle = "Varneo · Ouvrir dans {}";
inline constexpr std::string_view kOfficialSiteFailedText = "Impossible d'ouvrir le site officiel: {}";

// The application resolve_software picks, or the not-detected text when it has
// no executable.
Result<records::SoftwareInfo> resolve_installed_software(platform::Environment& env,
                                                         std::string_view software_id,
                                                         const std::optional<std::string>& required_version);

// Starts the application with no argument or one, and lets it go; the error
// is the system's text.
Result<void> start_software(platform::Processes& processes, const records::SoftwareInfo& info,
                            std::optional<std::string> argument);

// Uses the environment and processes ports.
Result<void> launch_software(platform::Platform& ports, std::string_view software_id,
                             const std::optional<std::string>& required_version);

// None when the dialog is cancelled; nothing is linked to a Task.
Result<std::optional<records::OpenedSoftwareFile>> pick_and_open_file(
    platform::Platform& ports, std::string_view software_id,
    const std::optional<std::string>& required_version);

// The address goes to the shell as its one argument.
Result<void> open_official_software_download(platform::Platform& ports, std::string_view software_id);

}  // namespace varneo::software
