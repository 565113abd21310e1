#include <filesystem>
#include <memory>

#include "platform/linux/desktop_shell.h"
#include "platform/linux/drive_bases_linux.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/known_folders_linux.h"
#include "platform/linux/posix_processes.h"
#include "platform/linux/registry_file.h"
#include "platform/linux/secret_service_vault.h"
#include "platform/platform.h"
#include "platform/user_registry.h"

namespace varneo::platform {

namespace {

class LinuxPlatform : public NativePlatform {
 public:
  LinuxPlatform() : shell_(processes_), http_(make_curl_http_factory()) {
    // Without a roaming folder the store has no place; every registry call
    // then fails with the folder's error instead of writing elsewhere.
    auto roaming = folders_.roaming_app_data();
    registry_ = make_file_user_registry(roaming ? *roaming / "site.pellmar.varneo" / kUserRegistryFileName
                                                : std::filesystem::path());
    ports_.registry = registry_.get();
    ports_.vault = &vault_;
    ports_.folders = &folders_;
    ports_.env = &env_;
    ports_.processes = &processes_;
    ports_.shell = &shell_;
    ports_.http = http_.get();
    ports_.drives = &drives_;
  }
  Platform& ports() override { return ports_; }

 private:
  LinuxKnownFolders folders_;
  LinuxEnvironment env_;
  PosixProcesses processes_;
  DesktopShell shell_;
  SecretServiceVault vault_;
  std::unique_ptr<HttpClientFactory> http_;
  std::unique_ptr<UserRegistry> registry_;
  LinuxDriveBases drives_;
  Platform ports_;
};

}  // namespace

std::unique_ptr<NativePlatform> make_native_platform() {
  return std::make_unique<LinuxPlatform>();
}

}  // namespace varneo::platform
