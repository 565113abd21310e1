#pragma once

#include <string>

#include "common/result.h"
#include "records/argument_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::notifications {

inline constexpr std::string_view kInvalidNotification = "Invalid notification.";
inline constexpr std::string_view kMainWindowMissing = "Varneo window missing.";

// Opens a pop-up for the notice when the rules allow it: true when one was
// opened, false when the notice is not shown. Runs on a worker thread: every
// window query and the build happen with the state lock released.
Result<bool> show_notice_popup(commands::AppHandle& handle, const records::Notice& notice);

// Closes the pop-up once the state's expiry has passed, on a thread of its own
// that nobody joins; labels are never reused, so a late close finds nothing.
void start_popup_expiry(const commands::AppHandle& handle, std::string label);

}  // namespace varneo::notifications
