#include "config/origin_pattern.h"

#include "common/text.h"

namespace varneo::config {
namespace {

constexpr std::string_view kInvalidOrigin = "invalid origin pattern `{}`: {}";

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

// Its labels are never empty and never start or end with '-'.
bool is_plain_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!is_label_char(c)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Result<OriginPattern> OriginPattern::compile(std::string_view text) {
  auto refuse = [&](std::string_view why) { return fail(text::fill(kInvalidOrigin, {text, why})); };
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return refuse("expected scheme://host");
  std::string_view scheme = text.substr(0, sep);
  std::string_view rest = text.substr(sep + 3);
  if (!(scheme[0] >= 'a' && scheme[0] <= 'z')) return refuse("the scheme must be lower-case ASCII");
  for (char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return refuse("the scheme must be lower-case ASCII");

  std::size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  std::string_view path = path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
  if (authority.find_first_of("?#") != std::string_view::npos ||
      path.find_first_of("?#") != std::string_view::npos)
    return refuse("a query or a fragment is not allowed");
  if (!path.empty() && path != "/" && path != "/*") return refuse("the path may only be \"/\" or \"/*\"");
  if (authority.find('@') != std::string_view::npos) return refuse("credentials are not allowed");

  OriginPattern p;
  std::string_view host = authority;
  if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (port == "*") {
      p.any_port_ = true;
    } else {
      if (port.empty() || port.size() > 5) return refuse("the port must be decimal digits or \"*\"");
      unsigned value = 0;
      for (char c : port) {
        if (c < '0' || c > '9') return refuse("the port must be decimal digits or \"*\"");
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (value > 65535) return refuse("the port must be at most 65535");
      if (value != default_port(scheme)) p.port_ = value;
    }
  }
  if (host.starts_with("*.")) {
    p.any_subdomain_ = true;
    host.remove_prefix(2);
  }
  if (!is_plain_host(host))
    return refuse("the host must be lower-case DNS labels, the first of which may be \"*\"");

  p.text_ = std::string(text);
  p.scheme_ = std::string(scheme);
  p.host_ = std::string(host);
  return p;
}

bool OriginPattern::matches(const PageUrl& url) const {
  if (url.has_credentials || url.scheme != scheme_) return false;
  if (!any_port_ && url.port != port_) return false;
  if (!any_subdomain_) return url.host == host_;
  return url.host.size() > host_.size() + 1 && url.host.ends_with(host_) &&
         url.host[url.host.size() - host_.size() - 1] == '.';
}

}  // namespace varneo::config
