#pragma once

#include "platform/drive_bases.h"

namespace varneo::platform {

class Win32DriveBases : public DriveBases {
 public:
  // GetLogicalDrives' letters, each root probed with the calling thread's
  // critical-error prompts switched off.
  std::vector<std::filesystem::path> drive_roots() override;
};

}  // namespace varneo::platform
