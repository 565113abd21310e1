#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/page_url.h"

namespace varneo::config {

// Lower-case DNS labels separated by single dots (no port, no wildcard).
bool is_plain_host(std::string_view host);

// A remote origin of the access rules, in the URL-pattern forms that an
// origin list needs:
//   scheme "://" host [":" port] [path]
// - host: lower-case DNS labels, the first of which may be "*" for one or
//   more labels ("*.example.com" admits every sub-domain, not the domain);
// - port: decimal digits (the scheme's default port is the same as none) or
//   "*" for any port; without one only the default port is admitted;
// - path: none, "/" or "/*", each admitting every path, query and fragment.
// Anything else the URL-pattern syntax knows (named groups, regular
// expressions, optional parts, a narrower path, credentials, upper case) is
// refused when the rules are built, so a pattern never admits more than it
// reads as.
class OriginPattern {
 public:
  static Result<OriginPattern> compile(std::string_view text);

  bool matches(const PageUrl& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;  // the whole host, or the suffix after "*."
  bool any_subdomain_ = false;
  bool any_port_ = false;
  std::optional<unsigned> port_;  // absent for the scheme's default port
};

}  // namespace varneo::config
