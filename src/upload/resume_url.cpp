#include "upload/resume_url.h"

#include "common/text.h"
#include "common/url.h"
#include "upload/upload_errors.h"
#include "upload/upload_limits.h"

namespace varneo::upload {

std::string tus_endpoint_url(std::string_view storage_base_url) {
  return std::string(storage_base_url) + std::string(kTusResumablePath);
}

Result<std::string> resolve_tus_resume_url(std::string_view location, std::string_view storage_base_url) {
  const std::string_view trimmed = text::trim(location);
  if (trimmed.empty()) return fail(std::string(kEmptyResumeUrl));

  std::optional<Url> url = parse_url(trimmed);
  if (!url) {
    const auto base = parse_url(tus_endpoint_url(storage_base_url) + "/");
    if (!base) return fail(std::string(kInvalidEndpoint));
    url = parse_url(trimmed, *base);
    if (!url) return fail(std::string(kInvalidRelativeResumeUrl));
  }

  std::string normalised = url->serialize();
  const auto checked = parse_url(normalised);
  if (!checked) return fail(std::string(kInvalidResumeUrl));

  const auto storage = parse_url(storage_base_url);
  // User information would send the bearer token to whoever the URL names
  // as its user; no storage service hands such a location out.
  if (checked->scheme != "https" || !checked->has_authority || !storage || checked->host.empty() ||
      checked->host != storage->host || !checked->userinfo.empty())
    return fail(std::string(kForbiddenDestination));
  // The resumable path itself or a segment below it, never a sibling such as
  // ".../resumableX".
  const std::string_view path = checked->path;
  if (!path.starts_with(kTusResumablePath) ||
      (path.size() > kTusResumablePath.size() && path[kTusResumablePath.size()] != '/'))
    return fail(std::string(kNotResumableUrl));
  return normalised;
}

}  // namespace varneo::upload
