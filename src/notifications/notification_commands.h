#pragma once

namespace varneo::commands {
class CommandTable;
}

namespace varneo::notifications {

// configure_windows_notifications and show_windows_notification (the main
// page's), and the four commands of the pop-up page.
void register_notifications_commands(commands::CommandTable& table);

}  // namespace varneo::notifications
