#pragma once

#include <memory>

namespace varneo::platform {

class UserRegistry;
class CredentialVault;
class KnownFolders;
class Environment;
class Processes;
class Shell;
class Dialogs;
class HttpClientFactory;
class DriveBases;

// The operating system as the core sees it. Pointers are never null in a
// running program; tests fill what they use.
struct Platform {
  UserRegistry* registry = nullptr;
  CredentialVault* vault = nullptr;
  KnownFolders* folders = nullptr;
  Environment* env = nullptr;
  Processes* processes = nullptr;
  Shell* shell = nullptr;
  Dialogs* dialogs = nullptr;  // set by the shell or a test front end
  HttpClientFactory* http = nullptr;
  DriveBases* drives = nullptr;
};

// The build's own providers (Linux or Win32), dialogs excluded.
class NativePlatform {
 public:
  virtual ~NativePlatform() = default;
  virtual Platform& ports() = 0;
};
std::unique_ptr<NativePlatform> make_native_platform();

}  // namespace varneo::platform
