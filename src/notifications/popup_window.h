#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "notifications/window_host.h"

namespace varneo::notifications {

inline constexpr std::string_view kPopupLabelPrefix = "varneo-toast-";
// The page URL handed to the window, and the form in which the web view
// reports a page of the program's scheme.
inline constexpr std::string_view kPopupPageUrl = "varneo-toast://localhost/";
inline constexpr std::string_view kPopupPageHttpUrl = "http://varneo-toast.localhost/";
inline constexpr std::string_view kPopupWindowTitle = "Varneo — notification";

inline constexpr std::string_view kNoDisplay = "No display available.";
inline constexpr std::string_view kUnableToOpenPopup = "Unable to open Varneo pop-up: {}";

// Logical pixels, top-left corner.
struct PopupPlacement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Bottom right of the work area, 16 px from its right and 8 px from its bottom
// edge, each slot 216 px higher; 156 px high, 204 for a direct message, at
// most 380 wide. Nothing is rounded: the host converts to physical pixels.
PopupPlacement popup_placement(const Monitor& work_area, std::string_view kind, std::uint64_t slot);

// Builds the pop-up window, hidden, on the monitor of the window `main_label`
// (the primary monitor when that one is unknown).
Result<void> open_popup_window(WindowHost& host, std::string_view main_label, std::string_view label,
                               std::string_view kind, std::uint64_t slot);

// The pop-up's web view may show its own page and nothing else.
bool popup_navigation_filter(std::string_view url);

}  // namespace varneo::notifications
