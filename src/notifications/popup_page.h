#pragma once

#include <string_view>

namespace varneo::notifications {

// The pop-up page: one UTF-8 HTML document with its styles and script inline
// and no external resource. It fills itself from notification_popup_content,
// asks to be shown with notification_popup_ready and reports the user's
// choice; every text of a notice goes in as plain text.
std::string_view popup_page_html();

}  // namespace varneo::notifications
