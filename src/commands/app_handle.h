#pragma once

#include <functional>

namespace varneo::config {
struct AppContext;
}
namespace varneo::platform {
struct Platform;
}
namespace varneo::notifications {
class NotificationState;
class WindowHost;
}  // namespace varneo::notifications

namespace varneo::commands {

class EventSink;

// What a command body may reach: the read-only context, the OS ports, the
// event sink and, in the shell, its windows. Lives as long as the application.
struct AppHandle {
  const config::AppContext* context = nullptr;
  platform::Platform* platform = nullptr;
  EventSink* events = nullptr;
  notifications::WindowHost* windows = nullptr;               // null without windows
  notifications::NotificationState* notifications = nullptr;  // registered at start-up
  std::function<void(int)> exit_process;                      // ends the program with a code (update install)
};

}  // namespace varneo::commands
