#include "notifications/toast_scheme_handler.h"

#include "notifications/popup_icon.h"
#include "notifications/popup_page.h"

namespace varneo::notifications {

ToastResponse toast_scheme_handler(std::string_view path) {
  path = path.substr(0, path.find('?'));
  if (path.empty()) path = "/";
  const bool icon = path.ends_with("/icon.png");
  ToastResponse response;
  response.headers = {{"Content-Type", icon ? "image/png" : "text/html; charset=utf-8"},
                      {"Cache-Control", "no-store"}};
  response.body = icon ? popup_icon_png() : std::string(popup_page_html());
  return response;
}

}  // namespace varneo::notifications
