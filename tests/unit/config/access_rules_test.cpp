#include "config/access_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_context.h"
#include "config/permission_sets.h"

namespace varneo::config {
namespace {

const AppContext& production() {
  static const AppContext ctx = *generate_context();
  return ctx;
}

constexpr std::string_view kStart = "https://www.pellmar.site/desktop-start";
constexpr std::string_view kPopupPage = "varneo-toast://localhost/";

struct Case {
  std::string key;
  std::string window;
  std::string url;
  bool admitted;
};

void expect_cases(const AccessTable& table, const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(table.admits(c.key, c.window, c.url), c.admitted)
        << c.key << " from window \"" << c.window << "\" at " << c.url;
}

TEST(AccessRules, MainWindowOnTheGrantedOriginsAtAnyPathQueryOrFragment) {
  expect_cases(
      production().access,
      {
          {"desktop_environment", "main", std::string(kStart), true},
          {"list_task_file_links", "main", "https://www.pellmar.site/projects/42?tab=files#top", true},
          {"upload_task_file_resumable", "main", "https://pellmar.site/desktop-start", true},
          {"detect_software", "main", "https://pellmar.site", true},
          {"detect_software", "main", "https://pellmar.site/?q=1", true},
          {"detect_software", "main", "https://pellmar.site#frag", true},
          {"detect_software", "main", "https://www.pellmar.site:443/desktop-start", true},
          {"detect_software", "main", "https://WWW.Pellmar.SITE/desktop-start", true},
          {std::string(kAppName), "main", std::string(kStart), true},
          {std::string(kEventListen), "main", std::string(kStart), true},
      });
}

TEST(AccessRules, OtherSchemePortHostOrCredentialsAreRefused) {
  expect_cases(production().access,
               {
                   {"desktop_environment", "main", "http://www.pellmar.site/desktop-start", false},
                   {"desktop_environment", "main", "https://www.pellmar.site:8443/desktop-start", false},
                   {"desktop_environment", "main", "https://pellmar.site:80/", false},
                   {"desktop_environment", "main", "https://app.pellmar.site/desktop-start", false},
                   {"desktop_environment", "main", "https://www.www.pellmar.site/", false},
                   {"desktop_environment", "main", "https://www.pellmar.site.evil.example/", false},
                   {"desktop_environment", "main", "https://evil.example/www.pellmar.site", false},
                   {"desktop_environment", "main", "https://www.pellmar.site./", false},
                   {"desktop_environment", "main", "https://user:pw@www.pellmar.site/desktop-start", false},
                   {"desktop_environment", "main", "https://www.pellmar.site@evil.example/", false},
                   {"desktop_environment", "main", "wss://www.pellmar.site/", false},
                   {"desktop_environment", "main", "https:\\\\www.pellmar.site\\", false},
                   {"desktop_environment", "main", " https://www.pellmar.site/", false},
                   {"desktop_environment", "main", "", false},
               });
}

TEST(AccessRules, WindowLabelMatchesWholeAndCaseSensitive) {
  expect_cases(production().access, {
                                        {"desktop_environment", "Main", std::string(kStart), false},
                                        {"desktop_environment", "main ", std::string(kStart), false},
                                        {"desktop_environment", "xmain", std::string(kStart), false},
                                        {"desktop_environment", "mainx", std::string(kStart), false},
                                        {"desktop_environment", "", std::string(kStart), false},
                                        {"desktop_environment", "varneo-toast-1", std::string(kStart), false},
                                    });
}

TEST(AccessRules, PopupWindowsGetTheirFourCommandsOnly) {
  const auto& table = production().access;
  for (auto key : {"notification_popup_content", "notification_popup_ready", "notification_popup_action",
                   "notification_popup_quick_reply"}) {
    expect_cases(table, {
                            {key, "varneo-toast-1", std::string(kPopupPage), true},
                            {key, "varneo-toast-", std::string(kPopupPage), true},
                            {key, "varneo-toast-12", "http://varneo-toast.localhost/", true},
                            {key, "varneo-toast-12", "varneo-toast://localhost/icon.png?x#y", true},
                            {key, "varneo-toast", std::string(kPopupPage), false},
                            {key, "Varneo-toast-1", std::string(kPopupPage), false},
                            {key, "main", std::string(kStart), false},
                            {key, "main", std::string(kPopupPage), false},
                            {key, "varneo-toast-1", "https://www.pellmar.site/", false},
                            {key, "varneo-toast-1", "http://varneo-toast.localhost:8080/", false},
                        });
  }
  expect_cases(table, {
                          {"list_task_file_links", "varneo-toast-1", std::string(kPopupPage), false},
                          {"desktop_environment", "varneo-toast-1", std::string(kPopupPage), false},
                          {std::string(kAppName), "varneo-toast-1", std::string(kPopupPage), false},
                      });
}

TEST(AccessRules, LocalContentIsOnlyTheOwnScheme) {
  expect_cases(production().access,
               {
                   {"desktop_environment", "main", "varneo-toast://localhost/", true},
                   {"desktop_environment", "main", "varneo-toast://user@localhost/", false},
                   {"desktop_environment", "main", "data:text/html,<b>x</b>", false},
                   {"desktop_environment", "main", "blob:https://www.pellmar.site/0b1c", false},
                   {"desktop_environment", "main", "about:blank", false},
                   {"desktop_environment", "main", "file:///C:/page.html", false},
                   {"desktop_environment", "main", "qrc:/page.html", false},
                   {"desktop_environment", "main", "qrc:///page.html", false},
                   {"desktop_environment", "main", "javascript:alert(1)", false},
               });
}

TEST(AccessRules, UngrantedKeysAreRefusedToEveryPage) {
  const auto& table = production().access;
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"main", std::string(kStart)},
      {"main", "varneo-toast://localhost/"},
      {"varneo-toast-1", std::string(kPopupPage)},
      {"varneo-toast-1", "http://varneo-toast.localhost/"},
  };
  for (auto key : {"open_varneo_download", "no_such_command", "open_task_file ", "Open_task_file",
                   "open-task-file", "updater:check", "window_state:save_window_state", "window:close", ""}) {
    for (const auto& [window, url] : pages) EXPECT_FALSE(table.admits(key, window, url)) << key << " " << url;
  }
}

TEST(AccessRules, TableHoldsEachKeyWithItsEntriesInGrantOrder) {
  const auto& entries = production().access.entries();
  EXPECT_EQ(entries.size(), 34u + 4u + 5u);
  const auto& main = entries.at("desktop_environment");
  ASSERT_EQ(main.size(), 4u);
  EXPECT_FALSE(main[0].remote);
  EXPECT_FALSE(main[1].remote);
  EXPECT_EQ(main[2].remote->text(), "https://www.pellmar.site");
  EXPECT_EQ(main[3].remote->text(), "https://pellmar.site");
  EXPECT_EQ(main[0].window_patterns.at(0).text(), "main");
  const auto& popup = entries.at("notification_popup_ready");
  ASSERT_EQ(popup.size(), 3u);
  EXPECT_FALSE(popup[0].remote);
  EXPECT_EQ(popup[1].remote->text(), "http://varneo-toast.localhost");
  EXPECT_EQ(popup[2].remote->text(), "varneo-toast://localhost");
  EXPECT_EQ(popup[0].window_patterns.at(0).text(), "varneo-toast-*");
  EXPECT_EQ(entries.count("open_varneo_download"), 0u);
}

TEST(AccessRules, PermissionSetsHoldTheOwnCommandsInTableOrder) {
  const PermissionSet* bridge = find_permission_set(kDesktopBridge);
  const PermissionSet* popup = find_permission_set(kNotificationPopup);
  ASSERT_TRUE(bridge && popup);
  ASSERT_EQ(bridge->allowed.size(), 34u);
  EXPECT_EQ(bridge->allowed.front(), "get_startup_settings");
  EXPECT_EQ(bridge->allowed[5], "desktop_environment");
  EXPECT_EQ(bridge->allowed.back(), "load_desktop_account_refresh_token");
  EXPECT_EQ(popup->allowed,
            (std::vector<std::string_view>{"notification_popup_content", "notification_popup_ready",
                                           "notification_popup_action", "notification_popup_quick_reply"}));
}

TEST(AccessRules, EmptyRemoteOriginListLeavesOnlyLocalContent) {
  BuildInputs in = build_inputs();
  in.remote_origins.clear();
  auto ctx = generate_context(in);
  ASSERT_TRUE(ctx) << ctx.error();
  expect_cases(ctx->access,
               {
                   {"desktop_environment", "main", std::string(kStart), false},
                   {"detect_software", "main", "https://pellmar.site/", false},
                   {"desktop_environment", "main", "varneo-toast://localhost/", true},
                   {"notification_popup_ready", "varneo-toast-3", "http://varneo-toast.localhost/", true},
               });
  EXPECT_EQ(ctx->access.entries().at("desktop_environment").size(), 2u);
}

TEST(AccessRules, AnAddedOriginAdmitsItsPages) {
  BuildInputs in = build_inputs();
  in.remote_origins.push_back("https://staging.pellmar.site");
  auto ctx = generate_context(in);
  ASSERT_TRUE(ctx) << ctx.error();
  expect_cases(ctx->access, {
                                {"desktop_environment", "main", "https://staging.pellmar.site/x", true},
                                {"desktop_environment", "main", std::string(kStart), true},
                            });
}

TEST(AccessRules, OriginsWithPathPortOrHostWildcardBuildAndAdmit) {
  BuildInputs in = build_inputs();
  in.remote_origins = {"https://www.pellmar.site/", "https://*.preview.pellmar.site",
                       "https://dev.pellmar.site:8443/*"};
  auto ctx = generate_context(in);
  ASSERT_TRUE(ctx) << ctx.error();
  expect_cases(ctx->access, {
                                {"desktop_environment", "main", std::string(kStart), true},
                                {"desktop_environment", "main", "https://pr-12.preview.pellmar.site/a", true},
                                {"desktop_environment", "main", "https://preview.pellmar.site/a", false},
                                {"desktop_environment", "main", "https://dev.pellmar.site:8443/a", true},
                                {"desktop_environment", "main", "https://dev.pellmar.site/a", false},
                                {"desktop_environment", "main", "https://pellmar.site/", false},
                            });

  in.remote_origins = {"https://www.pellmar.site/app"};
  auto refused = generate_context(in);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("https://www.pellmar.site/app"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace varneo::config
