#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varneo::notifications {

inline constexpr std::string_view kToastScheme = "varneo-toast";

// One answer of the pop-up scheme.
struct ToastResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::string body;
};

// Answers a request of the "varneo-toast" scheme from its URI path (a query
// behind it is cut off): the icon for a path ending in "/icon.png", the pop-up
// page for every other path. Never fails; every answer is a fresh copy.
ToastResponse toast_scheme_handler(std::string_view path);

}  // namespace varneo::notifications
