#pragma once

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>

#include "commands/app_handle.h"
#include "commands/command.h"
#include "commands/dispatcher.h"
#include "commands/runtime.h"
#include "notifications/notification_state.h"
#include "records/argument_records.h"
#include "support/fake_window_host.h"

namespace varneo::notifications {

using namespace std::chrono_literals;

// A notice that every rule admits.
inline records::Notice notice(std::string id, std::string user = "u1", std::string kind = "TASK_ASSIGNED") {
  return records::Notice{std::move(id), std::move(user),      std::move(kind), "Title",
                         "Body",        "/protected/tasks/7", std::nullopt};
}

inline std::string notice_args(const records::Notice& n) {
  return "{\"notice\":" + records::serialize_notice(n) + "}";
}

// The program's command table over a fake window host with a main window that
// is not in front; calls answer "ok <json>" or "err <text>".
struct PopupApp {
  explicit PopupApp(std::chrono::milliseconds expiry = 1h) : state(expiry) {
    host.add_main();
    handle.windows = &host;
    register_notification_state(handle, state);
  }

  std::string call(std::string_view command, std::string_view args = "{}", std::string window = "main") {
    auto payload = commands::Payload::parse(args);
    if (!payload) return "bad args: " + payload.error();
    std::promise<commands::Reply> answer;
    auto answered = answer.get_future();
    commands::Call c{{std::move(window), ""}, std::move(*payload), [&](commands::Reply r) {
                       answer.set_value(std::move(r));
                     }};
    if (!dispatcher.handle_invoke(command, std::move(c))) return "unhandled";
    auto reply = answered.get();
    return reply ? "ok " + reply->text : "err " + reply.error();
  }
  std::string configure(std::string_view user_json, bool enabled) {
    return call("configure_windows_notifications", "{\"userId\":" + std::string(user_json) +
                                                       ",\"enabled\":" + (enabled ? "true" : "false") + "}");
  }
  std::string show(const records::Notice& n) { return call("show_windows_notification", notice_args(n)); }
  // Shows the notice and reports the pop-up's page ready, as the page does.
  std::string show_ready(const records::Notice& n, const std::string& label) {
    auto shown = show(n);
    if (shown != "ok true") return shown;
    return call("notification_popup_ready", "{}", label);
  }
  std::vector<std::string> open_labels() {
    std::vector<std::string> labels;
    auto fields = state.lock();
    for (const auto& e : fields->visible_popups) labels.push_back(e.label + "@" + std::to_string(e.slot));
    return labels;
  }

  testing::FakeWindowHost host;
  NotificationState state;
  commands::AppHandle handle;
  const commands::CommandTable table = commands::build_command_table();
  commands::Runtime runtime;
  commands::Dispatcher dispatcher{handle, table, runtime};
};

}  // namespace varneo::notifications
