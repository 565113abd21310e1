#include "config/app_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/base64.h"
#include "config/semantic_version.h"
#include "workspace/desktop_accounts.h"
#include "workspace/registry_files.h"

namespace varneo::config {
namespace {

const AppContext& production() {
  static const AppContext ctx = *generate_context();
  return ctx;
}

TEST(AppContext, IdentityAndPackage) {
  const auto& ctx = production();
  EXPECT_EQ(ctx.config.product_name, "Varneo");
  EXPECT_EQ(ctx.config.version, "1.0.10");
  EXPECT_EQ(ctx.config.identifier, "site.pellmar.varneo");
  EXPECT_EQ(ctx.package.name, "Varneo");
  EXPECT_EQ(ctx.package.version, (SemanticVersion{1, 0, 10, "", ""}));
  EXPECT_EQ(ctx.package.authors, "Pellmar Studio");
  EXPECT_EQ(ctx.package.description, "Pellmar Varneo desktop bridge");
  EXPECT_EQ(ctx.package.package_name, "varneo-desktop");
  EXPECT_EQ(ctx.config.icon_files, (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
  EXPECT_EQ(ctx.config.remote_origins,
            (std::vector<std::string>{"https://www.pellmar.site", "https://pellmar.site"}));
  EXPECT_FALSE(ctx.config.security.content_security_policy);
  EXPECT_TRUE(ctx.config.security.global_page_api);
}

// The workspace keeps its own copies of the identifier; they must agree.
TEST(AppContext, IdentifierNamesTheDataFoldersAndPrefixesTheVaultService) {
  const std::string& id = production().config.identifier;
  EXPECT_EQ(workspace::kAppIdentifier, id);
  EXPECT_EQ(workspace::kAccountVaultService, id + ".accounts");
}

TEST(AppContext, OneMainWindowOnTheRemoteStartPage) {
  const auto& windows = production().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const WindowConfig& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "https://www.pellmar.site/desktop-start");
  EXPECT_EQ(w.title, "Varneo");
  EXPECT_EQ(w.inner_size, (LogicalSize{1440, 900}));
  EXPECT_EQ(w.min_inner_size, (LogicalSize{1024, 680}));
  EXPECT_FALSE(w.max_inner_size);
  EXPECT_TRUE(w.center && w.visible && w.focus && w.resizable && w.decorations && w.create_at_start);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.transparent || w.incognito);
}

TEST(AppContext, UpdaterSettingsCarryTheWholeKeyFile) {
  const auto& u = production().config.updater;
  std::ifstream in(VARNEO_SOURCE_DIR "/cmake/update-signing.pub", std::ios::binary);
  std::string comment, key_line;
  std::getline(in, comment);
  std::getline(in, key_line);
  const std::string key_id = comment.substr(comment.size() - 16);
  // Two lines of 56 characters, each ended by a line feed: 114 bytes.
  const std::string key_file = "untrusted comment: minisign public key: " + key_id + "\n" + key_line + "\n";
  ASSERT_EQ(key_file.size(), 114u);
  EXPECT_EQ(base64_decode(u.pubkey), key_file);
  EXPECT_EQ(u.pubkey.size(), 152u);
  EXPECT_EQ(updater_settings_json(u),
            "{\"endpoints\":[\"https://www.pellmar.site/api/desktop/releases/latest/{{target}}/{{arch}}/"
            "{{current_version}}\"],\"pubkey\":\"" +
                u.pubkey + "\",\"windows\":{\"installMode\":\"passive\"}}");
}

TEST(AppContext, DefaultIconIsOpaqueRedWithTheEmblem) {
  const RgbaImage& icon = production().default_window_icon;
  ASSERT_EQ(icon.width, 256u);
  ASSERT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), 262144u);
  std::size_t red = 0, white = 0;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    EXPECT_EQ(icon.rgba[i + 3], 0xFF);
    if (icon.rgba[i] == 0xEA && icon.rgba[i + 1] == 0x33 && icon.rgba[i + 2] == 0x44) ++red;
    if (icon.rgba[i] == 0xF9 && icon.rgba[i + 1] == 0xF9 && icon.rgba[i + 2] == 0xF9) ++white;
  }
  EXPECT_EQ(red + white, 65536u);
  EXPECT_NEAR(static_cast<double>(red) / 65536, 0.8, 0.08);
}

TEST(AppContext, PageApiScriptsInOrder) {
  const auto& scripts = production().page_api_scripts;
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].name, kGlobalPageApiScript);
  EXPECT_EQ(scripts[1].name, kUpdaterPageApiScript);
  EXPECT_EQ(scripts[2].name, kWindowStatePageApiScript);
  EXPECT_NE(scripts[1].source.find("if (!api) return;"), std::string_view::npos);
  EXPECT_NE(scripts[2].source.find("'window_state:save_window_state'"), std::string_view::npos);
}

TEST(AppContext, BadBuildValuesFailWithAMessage) {
  struct Case {
    const char* what;
    void (*change)(BuildInputs&);
    const char* message_start;
  };
  const std::vector<Case> cases = {
      {"host with a path", [](BuildInputs& in) { in.web_host = "www.pellmar.site/x"; }, "invalid web host `"},
      {"empty host", [](BuildInputs& in) { in.web_host = ""; }, "invalid web host `"},
      {"host with a port", [](BuildInputs& in) { in.web_host = "www.pellmar.site:8443"; },
       "invalid web host `"},
      {"origin with a path", [](BuildInputs& in) { in.remote_origins.push_back("https://pellmar.site/app"); },
       "invalid origin pattern `https://pellmar.site/app`"},
      {"host with a wildcard", [](BuildInputs& in) { in.web_host = "*.pellmar.site"; }, "invalid web host `"},
      {"host with a slash", [](BuildInputs& in) { in.web_host = "www.pellmar.site/"; }, "invalid web host `"},
      {"origin with a group", [](BuildInputs& in) { in.remote_origins = {"https://{www.}?pellmar.site"}; },
       "invalid origin pattern `"},
      {"key not Base64", [](BuildInputs& in) { in.update_public_key = "RWQ!"; },
       "invalid update public key `"},
      {"key too short", [](BuildInputs& in) { in.update_public_key = "RWQYWg9Ukf4jUE9T"; },
       "invalid update public key `"},
      {"empty key", [](BuildInputs& in) { in.update_public_key = ""; }, "invalid update public key `"},
      {"not an Ed key",
       [](BuildInputs& in) { in.update_public_key = base64_encode("Xd" + std::string(40, '\x01')); },
       "invalid update public key `"},
      {"version", [](BuildInputs& in) { in.version = "1.0"; }, "invalid semantic version `1.0`"},
      {"target", [](BuildInputs& in) { in.target_os = "macos"; }, "invalid build target `macos`"},
  };
  for (const auto& c : cases) {
    BuildInputs in = build_inputs();
    c.change(in);
    auto ctx = generate_context(in);
    ASSERT_FALSE(ctx) << c.what;
    EXPECT_TRUE(ctx.error().starts_with(c.message_start)) << c.what << ": " << ctx.error();
  }
}

TEST(SemanticVersion, Grammar) {
  EXPECT_EQ(*parse_semantic_version("1.0.10"), (SemanticVersion{1, 0, 10, "", ""}));
  EXPECT_EQ(*parse_semantic_version("2.3.4-rc.1+build.5"), (SemanticVersion{2, 3, 4, "rc.1", "build.5"}));
  EXPECT_EQ(*parse_semantic_version("0.0.0+007"), (SemanticVersion{0, 0, 0, "", "007"}));
  for (auto bad : {"", "1", "1.0", "1.0.", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.0.0-a..b",
                   "v1.0.0", "1.0.0 ", "1.0.x", "1.0.0-é"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(Base64, RoundTripAndCanonicalForm) {
  for (std::string s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                                std::string("\0\xff\x10", 3)})
    EXPECT_EQ(base64_decode(base64_encode(s)), s);
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  for (auto bad : {"Zm9", "Zm9v!", "Zg", "Zh==", "Zm9=v", "====", "Z==="})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace varneo::config
