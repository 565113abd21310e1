#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "notifications/notification_state.h"

namespace varneo::notifications {

// Stores the signed-in user and the switch; unless pop-ups stay on for the
// same user, forgets the shown ids and closes every open pop-up.
Result<void> configure_windows_notifications(commands::AppHandle& handle,
                                             const std::optional<std::string>& user_id, bool enabled);

// Takes the pop-up's entry out (unless the lock is poisoned), then queues the
// destruction of its window when there is one. Never fails, never waits for
// the GUI thread, and is called with the state lock released.
void close_popup(commands::AppHandle& handle, std::string_view label);

// Every pop-up closes (the main window is gone); nothing when the lock is poisoned.
void close_all_popups(commands::AppHandle& handle);

// Keeps, in order, the entries whose label differs from `label`.
void remove_popup_entries(std::deque<PopupEntry>& visible_popups, std::string_view label);

}  // namespace varneo::notifications
