#pragma once

#include <filesystem>
#include <vector>

namespace varneo::platform {

// The drives that a search for a user's Drive folders starts from.
class DriveBases {
 public:
  virtual ~DriveBases() = default;
  // The root folder ("G:\\") of each drive letter that the system reports,
  // A to Z, kept when it is an existing folder. Probing an empty card reader
  // or a disconnected share raises no system dialog. None without drive
  // letters (Linux).
  virtual std::vector<std::filesystem::path> drive_roots() = 0;
};

}  // namespace varneo::platform
