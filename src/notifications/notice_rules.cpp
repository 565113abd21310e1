#include "notifications/notice_rules.h"

#include <algorithm>

#include "common/text.h"

namespace varneo::notifications {
namespace {

constexpr std::string_view kProtected = "/protected";
constexpr std::size_t kMaxHrefBytes = 1000;
constexpr std::size_t kMaxIdBytes = 100;
constexpr std::size_t kMaxTitleChars = 240;
constexpr std::size_t kMaxBodyChars = 1000;

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool is_allowed_notice_href(std::string_view href) {
  const bool at_root = href == kProtected;
  const bool below = href.size() > kProtected.size() && href.size() <= kMaxHrefBytes &&
                     href.starts_with(kProtected) &&
                     (href[kProtected.size()] == '/' || href[kProtected.size()] == '?');
  if (!at_root && !below) return false;
  if (href.find('\\') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < href.size();)
    if (is_control(text::decode_utf8(href, i))) return false;
  return true;
}

bool is_valid_notice(const records::Notice& notice) {
  if (!is_allowed_notice_href(notice.href)) return false;
  if (notice.id.empty() || notice.id.size() > kMaxIdBytes) return false;
  if (notice.title.empty() || text::char_count(notice.title) > kMaxTitleChars) return false;
  return text::char_count(notice.body) <= kMaxBodyChars;
}

bool should_show_notice(const NotificationState::Fields& state, const records::Notice& notice,
                        bool main_window_focused) {
  if (!state.enabled || !state.user_id || notice.userId != *state.user_id) return false;
  if (main_window_focused) return false;
  if (std::ranges::find(state.shown_ids, notice.id) != state.shown_ids.end()) return false;
  return std::ranges::none_of(state.visible_popups,
                              [&](const PopupEntry& e) { return e.notice.id == notice.id; });
}

std::uint64_t first_free_popup_slot(const std::deque<PopupEntry>& visible_popups) {
  for (std::uint64_t slot = 0; slot < kMaxVisiblePopups; ++slot)
    if (std::ranges::none_of(visible_popups, [&](const PopupEntry& e) { return e.slot == slot; }))
      return slot;
  return 0;
}

}  // namespace varneo::notifications
