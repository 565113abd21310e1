#include <memory>

#include "platform/platform.h"
#include "platform/user_registry.h"
#include "platform/win32/credential_manager_vault.h"
#include "platform/win32/drive_bases_win32.h"
#include "platform/win32/explorer_shell.h"
#include "platform/win32/http_winhttp.h"
#include "platform/win32/known_folders_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/win32_processes.h"

namespace varneo::platform {

namespace {

class Win32Platform : public NativePlatform {
 public:
  Win32Platform() : shell_(processes_), registry_(make_win32_user_registry()) {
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
  Win32KnownFolders folders_;
  Win32Environment env_;
  Win32Processes processes_;
  ExplorerShell shell_;
  CredentialManagerVault vault_;
  std::unique_ptr<UserRegistry> registry_;
  std::unique_ptr<HttpClientFactory> http_ = make_winhttp_http_factory();
  Win32DriveBases drives_;
  Platform ports_;
};

}  // namespace

std::unique_ptr<NativePlatform> make_native_platform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace varneo::platform
