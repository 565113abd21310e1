#pragma once

// A software id and a Project's optional required Blender version turned into
// the one application to start, and the page's check of that requirement.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/answer_records.h"
#include "software/blender_installs.h"
#include "software/blender_version.h"
#include "software/software_detection.h"

namespace varneo::platform {
class Environment;
}

namespace varneo::software {

using records::SoftwareRequirementCheck;

inline constexpr std::string_view kBlenderRequiredText =
    "Blender {} est obligatoire pour ce projet. Versions détectées sur cette machine : {}.";
inline constexpr std::string_view kBlenderRequiredNoneText =
    "Blender {} est obligatoire pour ce projet mais aucune installation Blender compatible n'est détectée.";

// The entry to start, installed or not (executable_path absent then). Only
// "blender" with a requirement selects among the installs, and fails when
// none has the required major.minor; any other id ignores the requirement.
Result<SoftwareInfo> resolve_software(platform::Environment& env, std::string_view software_id,
                                      const std::optional<std::string>& required_version);

// Never fails for an unmet requirement: that answers compatible false.
Result<SoftwareRequirementCheck> check_software_requirement(
    platform::Environment& env, std::string_view software_id,
    const std::optional<std::string>& required_version);

}  // namespace varneo::software
