#pragma once

// The Blender installs below the Program Files folders, newest first: several
// versions may be installed side by side.

#include <filesystem>
#include <string>
#include <vector>

namespace varneo::platform {
class Environment;
}

namespace varneo::software {

struct BlenderInstall {
  std::string version;  // digits and '.', never empty ("4.2", "4.2.3")
  std::filesystem::path executable;
};

// Newer version key first; equal keys neither way.
bool blender_install_sorts_before(const BlenderInstall& a, const BlenderInstall& b);

// Stable: installs with equal keys keep the order in which they were found.
void stable_sort_blender_installs(std::vector<BlenderInstall>& installs);

// "Blender Foundation" \ "Blender*" \ "blender.exe" under each root; the
// version is read from the folder name after "Blender" or "blender". A
// version text or executable already kept is passed over.
std::vector<BlenderInstall> detect_blender_installs(platform::Environment& env);

}  // namespace varneo::software
