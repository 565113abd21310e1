#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "notifications/notification_state.h"
#include "records/answer_records.h"

namespace varneo::notifications {

inline constexpr std::string_view kNotificationExpired = "Notification expired.";
inline constexpr std::string_view kReplyLength = "Reply must contain between 1 and 8000 characters.";
inline constexpr std::string_view kQuickReplyUnavailable =
    "Quick reply is unavailable for this notification.";
inline constexpr std::string_view kOpenEvent = "varneo:notification-open";
inline constexpr std::string_view kQuickReplyEvent = "varneo:notification-quick-reply";

// The calling pop-up's entry, while pop-ups are on and it belongs to the
// configured user; null otherwise.
const PopupEntry* find_popup_entry(const NotificationState::Fields& state, std::string_view label);

// What the pop-up page shows for a notice.
records::PopupContent popup_content(const records::Notice& notice);

// The four commands of the pop-up page, each given the calling window's label.
// They run on the GUI thread, where the host's window operations run in place.
Result<records::PopupContent> notification_popup_content(commands::AppHandle& handle, std::string_view label);
Result<void> notification_popup_ready(commands::AppHandle& handle, std::string_view label);
Result<void> notification_popup_action(commands::AppHandle& handle, std::string_view label, bool open);
Result<void> notification_popup_quick_reply(commands::AppHandle& handle, std::string_view label,
                                            std::string_view body);

}  // namespace varneo::notifications
