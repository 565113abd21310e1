/*
 * Removes pop-up entries from the shared state and destroys their windows. Every function takes
 * the labels out while holding the state lock. It calls close_popup only after the guard's scope
 * ends, because close_popup takes the same non-recursive mutex again.
 */
#include "notifications/popup_closing.h"

#include <vector>

#include "commands/app_handle.h"
#include "notifications/window_host.h"

namespace varneo::notifications {
namespace {

std::vector<std::string> take_all_entries(NotificationState::Fields& fields) {
  std::vector<std::string> labels;
  for (PopupEntry& entry : fields.visible_popups) labels.push_back(std::move(entry.label));
  fields.visible_popups.clear();
  return labels;
}

bool same_user(const std::optional<std::string>& stored, const std::optional<std::string>& given) {
  return stored == given;
}

}  // namespace

Result<void> configure_windows_notifications(commands::AppHandle& handle,
                                             const std::optional<std::string>& user_id, bool enabled) {
  std::vector<std::string> stale;
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return fail(std::string(kPoisonedLock));
    // Entries survive only when pop-ups stay on for the same user, where absent equals absent.
    // Turning pop-ups off, or any change of user, forgets the shown ids and closes every pop-up.
    if (!(enabled && same_user(state->user_id, user_id))) {
      state->shown_ids.clear();
      stale = take_all_entries(*state);
    }
    state->user_id = user_id;
    state->enabled = enabled;
  }
  for (const std::string& label : stale) close_popup(handle, label);
  return {};
}

void close_popup(commands::AppHandle& handle, std::string_view label) {
  {
    auto state = notification_state(handle).lock();
    // With a poisoned lock the window is still destroyed; only the entry stays.
    if (!state.poisoned()) remove_popup_entries(state->visible_popups, label);
  }
  if (!handle.windows || !handle.windows->window_exists(label)) return;
  (void)handle.windows->destroy_window(label);  // a failed destroy leaves nothing to undo
}

void close_all_popups(commands::AppHandle& handle) {
  std::vector<std::string> labels;
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return;
    labels = take_all_entries(*state);
  }
  for (const std::string& label : labels) close_popup(handle, label);
}

void remove_popup_entries(std::deque<PopupEntry>& visible_popups, std::string_view label) {
  // Removes every entry with that label, not only the first.
  std::erase_if(visible_popups, [&](const PopupEntry& e) { return e.label == label; });
}

}  // namespace varneo::notifications
