#pragma once

#include "platform/drive_bases.h"

namespace varneo::platform {

// Linux has no drive letters: the Drive folders are found from the profile.
class LinuxDriveBases : public DriveBases {
 public:
  std::vector<std::filesystem::path> drive_roots() override { return {}; }
};

}  // namespace varneo::platform
