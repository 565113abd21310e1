#include "config/app_context.h"

#include <cstdio>

#include "common/base64.h"
#include "common/text.h"
#include "config/origin_pattern.h"
#include "config/page_url.h"

namespace varneo::config {
namespace {

constexpr std::string_view kInvalidWebHost = "invalid web host `{}`: {}";
constexpr std::string_view kNotPlainHost = "the host must be lower-case DNS labels";
constexpr std::string_view kInvalidPublicKey = "invalid update public key `{}`: {}";
constexpr std::string_view kInvalidTarget = "invalid build target `{}` / `{}`";

// The start page must be a plain https page on a plain host name.
Result<std::string> start_page_url(std::string_view host) {
  if (!is_plain_host(host)) return fail(text::fill(kInvalidWebHost, {host, kNotPlainHost}));
  std::string url = text::fill("https://{}{}", {host, kStartPagePath});
  if (!parse_page_url(url)) return fail(text::fill(kInvalidWebHost, {host, "not a URL host"}));
  return url;
}

// The updater takes the whole minisign public key file, Base64-encoded: a
// comment line naming the key id, then the key line "Ed" + id + key; both
// lines 56 characters, 114 bytes with their line feeds.
Result<std::string> updater_pubkey(std::string_view key_line) {
  auto bad = [&](std::string_view why) { return fail(text::fill(kInvalidPublicKey, {key_line, why})); };
  auto raw = base64_decode(key_line);
  if (!raw) return bad("not Base64");
  if (raw->size() != 42) return bad("expected 42 bytes");
  if (raw->substr(0, 2) != "Ed") return bad("not an Ed25519 minisign key");
  std::uint64_t id = 0;
  for (int i = 9; i >= 2; --i) id = (id << 8) | static_cast<unsigned char>((*raw)[i]);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(id));
  std::string file = text::fill("untrusted comment: minisign public key: {}\n{}\n", {hex, key_line});
  return base64_encode(file);
}

}  // namespace

Result<AppContext> generate_context(const BuildInputs& in) {
  AppContext ctx;
  StaticConfig& c = ctx.config;
  c.product_name = std::string(kProductName);
  c.version = in.version;
  c.identifier = std::string(kIdentifier);

  auto url = start_page_url(in.web_host);
  if (!url) return fail(url.error());
  WindowConfig main;
  main.label = std::string(kMainWindowLabel);
  main.url = *url;
  main.title = std::string(kProductName);
  main.inner_size = {1440, 900};
  main.min_inner_size = LogicalSize{1024, 680};
  c.windows.push_back(std::move(main));
  c.remote_origins = in.remote_origins;
  ctx.web_host = in.web_host;

  c.icon_files = {"icons/icon.ico", "icons/icon.png"};

  auto pubkey = updater_pubkey(in.update_public_key);
  if (!pubkey) return fail(pubkey.error());
  c.updater.endpoints = {text::fill("https://{}{}", {in.web_host, kReleaseEndpointPath})};
  c.updater.pubkey = std::move(*pubkey);
  c.updater.windows_install_mode = "passive";

  auto version = parse_semantic_version(in.version);
  if (!version) return fail(version.error());
  ctx.package = {std::string(kProductName), std::move(*version), "Pellmar Studio",
                 "Pellmar Varneo desktop bridge", "varneo-desktop"};

  auto grants = program_grants(in.remote_origins);
  auto table = AccessTable::build(grants);
  if (!table) return fail(table.error());
  ctx.access = std::move(*table);

  if ((in.target_os != "linux" && in.target_os != "windows") || in.arch != "x86_64")
    return fail(text::fill(kInvalidTarget, {in.target_os, in.arch}));
  ctx.target_os = in.target_os;
  ctx.arch = in.arch;

  ctx.default_window_icon = default_window_icon();
  ctx.page_api_scripts = page_api_scripts();
  return ctx;
}

Result<AppContext> generate_context() {
  return generate_context(build_inputs());
}

}  // namespace varneo::config
