/*
 * Serves the pop-up page's commands against the shared notification state. Each command first
 * looks up the calling window's entry through find_popup_entry under the state lock, and fails on
 * a poisoned lock or a missing entry. It then does its window work, or copies what it needs,
 * before the guard's scope ends. close_popup runs only after that, since it takes the lock again.
 * popup_content builds what the page shows, and main_window_in_front decides whether a ready
 * pop-up is shown or closed.
 */
#include "notifications/popup_commands.h"

#include <algorithm>

#include "commands/app_handle.h"
#include "common/text.h"
#include "config/access_rules.h"
#include "notifications/notice_rules.h"
#include "notifications/popup_closing.h"
#include "notifications/popup_icon.h"
#include "notifications/show_notice.h"
#include "notifications/window_host.h"

namespace varneo::notifications {
namespace {

constexpr std::string_view kAvatarScheme = "https://";
constexpr std::size_t kMaxAvatarBytes = 2000;
constexpr std::uint32_t kDurationMs = 12000;
constexpr std::uint32_t kDirectMessageDurationMs = 20000;
constexpr std::size_t kMaxReplyChars = 8000;

const std::string_view kMain = config::kMainWindowLabel;

// Anything else, such as an http URL or one over 2000 bytes, reaches the page as no avatar, and
// the page then uses the icon.
bool is_admitted_avatar(const std::optional<std::string>& url) {
  return url && url->starts_with(kAvatarScheme) && url->size() <= kMaxAvatarBytes;
}

// A failed query counts as focused: the pop-up then closes rather than shows.
bool main_window_in_front(WindowHost* host) {
  // No host or no main window counts as in front, so the pop-up is closed.
  if (!host || !host->window_exists(kMain)) return true;
  auto focused = host->is_focused(kMain);
  return !focused || *focused;
}

}  // namespace

const PopupEntry* find_popup_entry(const NotificationState::Fields& state, std::string_view label) {
  if (!state.enabled || !state.user_id) return nullptr;
  auto it = std::ranges::find_if(state.visible_popups, [&](const PopupEntry& e) { return e.label == label; });
  // An entry left over from another user is refused even while it is open.
  if (it == state.visible_popups.end() || it->notice.userId != *state.user_id) return nullptr;
  return &*it;
}

records::PopupContent popup_content(const records::Notice& notice) {
  // Direct messages stay on screen for 20000 ms, and other kinds for 12000 ms.
  const bool direct = notice.kind == kDirectMessageKind;
  return records::PopupContent{
      notice.kind,           notice.title,
      notice.body,           is_admitted_avatar(notice.avatarUrl) ? notice.avatarUrl : std::nullopt,
      popup_icon_data_url(), direct ? kDirectMessageDurationMs : kDurationMs};
}

Result<records::PopupContent> notification_popup_content(commands::AppHandle& handle,
                                                         std::string_view label) {
  auto state = notification_state(handle).lock();
  if (state.poisoned()) return fail(std::string(kPoisonedLock));
  const PopupEntry* entry = find_popup_entry(*state, label);
  if (!entry) return fail(std::string(kNotificationExpired));
  return popup_content(entry->notice);
}

Result<void> notification_popup_ready(commands::AppHandle& handle, std::string_view label) {
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return fail(std::string(kPoisonedLock));
    const PopupEntry* entry = find_popup_entry(*state, label);
    if (!entry) return fail(std::string(kNotificationExpired));
    if (!main_window_in_front(handle.windows)) {
      // A failed show returns before the id is remembered and leaves the entry open.
      if (auto shown = handle.windows->show_inactive(label); !shown) return fail(std::move(shown.error()));
      state->shown_ids.push_back(entry->notice.id);
      // Keeps at most 2000 ids by dropping the oldest: the 2001st push brings the size to 2001, so
      // the front id goes.
      if (state->shown_ids.size() > kMaxShownNoticeIds) state->shown_ids.pop_front();
      return {};
    }
  }
  // The main window is in front (or gone): the notice is not shown and not remembered.
  close_popup(handle, label);
  return {};
}

Result<void> notification_popup_action(commands::AppHandle& handle, std::string_view label, bool open) {
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return fail(std::string(kPoisonedLock));
    const PopupEntry* entry = find_popup_entry(*state, label);
    // Without open, or with no entry, nothing is raised and the pop-up still closes. An error from
    // any step returns before close_popup, which leaves the pop-up open for a retry.
    if (open && entry) {
      WindowHost* host = handle.windows;
      if (!host || !host->window_exists(kMain)) return fail(std::string(kMainWindowMissing));
      if (auto r = host->show(kMain); !r) return fail(std::move(r.error()));
      if (auto r = host->unminimize(kMain); !r) return fail(std::move(r.error()));
      if (auto r = host->set_focus(kMain); !r) return fail(std::move(r.error()));
      if (auto r = host->emit_event(kOpenEvent, records::serialize_notice(entry->notice)); !r)
        return fail(std::move(r.error()));
    }
  }
  close_popup(handle, label);
  return {};
}

Result<void> notification_popup_quick_reply(commands::AppHandle& handle, std::string_view label,
                                            std::string_view body) {
  // The length is checked on the trimmed text before any lock is taken, so a body of only spaces
  // fails with kReplyLength.
  const std::string_view reply = text::trim(body);
  const std::size_t chars = text::char_count(reply);
  if (chars == 0 || chars > kMaxReplyChars) return fail(std::string(kReplyLength));

  records::QuickReplyPayload payload;
  {
    auto state = notification_state(handle).lock();
    if (state.poisoned()) return fail(std::string(kPoisonedLock));
    const PopupEntry* entry = find_popup_entry(*state, label);
    if (!entry) return fail(std::string(kNotificationExpired));
    if (entry->notice.kind != kDirectMessageKind || !is_allowed_notice_href(entry->notice.href))
      return fail(std::string(kQuickReplyUnavailable));
    // The notice is copied so the event can be sent after the lock is released.
    payload.notice = entry->notice;
  }
  payload.body = std::string(reply);

  WindowHost* host = handle.windows;
  if (!host || !host->window_exists(kMain)) return fail(std::string(kMainWindowMissing));
  if (auto r = host->emit_event(kQuickReplyEvent, records::serialize_quick_reply_payload(payload)); !r)
    return fail(std::move(r.error()));
  close_popup(handle, label);
  return {};
}

}  // namespace varneo::notifications
