#include "notifications/popup_window.h"

#include <algorithm>

#include "common/text.h"
#include "notifications/notice_rules.h"

namespace varneo::notifications {
namespace {

constexpr double kMaxWidth = 380;
constexpr double kSideMargin = 24;
constexpr double kRightGap = 16;
constexpr double kBottomGap = 8;
constexpr double kSlotStep = 216;
constexpr double kHeight = 156;
constexpr double kDirectMessageHeight = 204;

}  // namespace

PopupPlacement popup_placement(const Monitor& area, std::string_view kind, std::uint64_t slot) {
  const double scale = area.scale;
  const double w = static_cast<double>(area.width) / scale;
  const double h = static_cast<double>(area.height) / scale;
  const double left = static_cast<double>(area.x) / scale;
  const double top = static_cast<double>(area.y) / scale;
  PopupPlacement p;
  p.width = std::min(-kSideMargin + w, kMaxWidth);
  p.height = kind == kDirectMessageKind ? kDirectMessageHeight : kHeight;
  p.x = ((w + left) - p.width) + (-kRightGap);
  p.y = (((h + top) - p.height) + (-kBottomGap)) + static_cast<double>(slot) * (-kSlotStep);
  return p;
}

Result<void> open_popup_window(WindowHost& host, std::string_view main_label, std::string_view label,
                               std::string_view kind, std::uint64_t slot) {
  auto current = host.current_monitor(main_label);
  if (!current) return fail(std::move(current.error()));
  // Asked in every case, so its failure counts even when the current one is known.
  auto primary = host.primary_monitor();
  if (!primary) return fail(std::move(primary.error()));
  const std::optional<Monitor>& monitor = *current ? *current : *primary;
  if (!monitor) return fail(std::string(kNoDisplay));

  const PopupPlacement place = popup_placement(*monitor, kind, slot);
  PopupWindowSpec layout{std::string(label),
                         std::string(kPopupPageUrl),
                         std::string(kPopupWindowTitle),
                         place.x,
                         place.y,
                         place.width,
                         place.height};
  if (auto built = host.build_popup(layout); !built)
    return fail(text::fill(kUnableToOpenPopup, {built.error()}));
  return {};
}

bool popup_navigation_filter(std::string_view url) {
  return url == kPopupPageUrl || url == kPopupPageHttpUrl;
}

}  // namespace varneo::notifications
