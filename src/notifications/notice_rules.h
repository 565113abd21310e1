#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "notifications/notification_state.h"

namespace varneo::notifications {

inline constexpr std::string_view kDirectMessageKind = "DIRECT_MESSAGE";

// A link of the web application at or below "/protected", never an absolute
// URL, with no backslash and no control character (C0, DEL or C1).
bool is_allowed_notice_href(std::string_view href);

// Whether a notice can be shown at all: its link, then id 1-100 bytes, title
// 1-240 characters and body at most 1000 characters, on the raw fields.
bool is_valid_notice(const records::Notice& notice);

// Whether a valid notice becomes a pop-up now (the state's lock held).
bool should_show_notice(const NotificationState::Fields& state, const records::Notice& notice,
                        bool main_window_focused);

// The smallest slot that no open pop-up uses (0 when, against the rules, all are taken).
std::uint64_t first_free_popup_slot(const std::deque<PopupEntry>& visible_popups);

}  // namespace varneo::notifications
