#include "notifications/show_notice.h"

#include <optional>
#include <thread>

#include "commands/app_handle.h"
#include "config/access_rules.h"
#include "notifications/notice_rules.h"
#include "notifications/notification_state.h"
#include "notifications/popup_closing.h"
#include "notifications/popup_window.h"
#include "notifications/window_host.h"

namespace varneo::notifications {

Result<bool> show_notice_popup(commands::AppHandle& handle, const records::Notice& notice) {
  if (!is_valid_notice(notice)) return fail(std::string(kInvalidNotification));
  WindowHost* host = handle.windows;
  if (!host || !host->window_exists(config::kMainWindowLabel)) return fail(std::string(kMainWindowMissing));
  // Asked before the lock: the GUI thread answers it and may itself be
  // waiting for the lock.
  auto focused = host->is_focused(config::kMainWindowLabel);
  if (!focused) return fail(std::move(focused.error()));

  std::optional<PopupEntry> evicted;
  PopupEntry entry;
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return fail(std::string(kPoisonedLock));
    if (!should_show_notice(*state, notice, *focused)) return false;
    if (state->visible_popups.size() >= kMaxVisiblePopups) {
      evicted = std::move(state->visible_popups.front());
      state->visible_popups.pop_front();
    }
    entry.slot = first_free_popup_slot(state->visible_popups);
    entry.label = std::string(kPopupLabelPrefix) + std::to_string(++state->popup_counter);
    entry.notice = notice;
    // Reserved before the window exists, so a notice arriving meanwhile sees
    // it and the page's first commands find it.
    state->visible_popups.push_back(clone_popup_entry(entry));
  }

  if (evicted) close_popup(handle, evicted->label);
  if (auto opened = open_popup_window(*host, config::kMainWindowLabel, entry.label, notice.kind, entry.slot);
      !opened) {
    close_popup(handle, entry.label);
    return fail(std::move(opened.error()));
  }
  try {
    start_popup_expiry(handle, entry.label);
  } catch (const std::system_error& e) {
    // Without its expiry the pop-up could stay forever; it goes at once.
    close_popup(handle, entry.label);
    return fail(e.what());
  }
  return true;
}

void start_popup_expiry(const commands::AppHandle& handle, std::string label) {
  const auto delay = handle.notifications->expiry();
  std::thread([copy = commands::AppHandle(handle), label = std::move(label), delay]() mutable {
    std::this_thread::sleep_for(delay);
    close_popup(copy, label);
  }).detach();
}

}  // namespace varneo::notifications
