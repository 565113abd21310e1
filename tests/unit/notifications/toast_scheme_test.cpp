#include <gtest/gtest.h>

#include "common/text.h"
#include "notifications/popup_icon.h"
#include "notifications/popup_page.h"
#include "notifications/toast_scheme_handler.h"

namespace varneo::notifications {
namespace {

TEST(ToastScheme, IconForPathsEndingInIconPngPageForEveryOther) {
  const struct {
    std::string_view path;
    bool icon;
  } cases[] = {
      {"/icon.png", true},
      {"/a/icon.png", true},
      {"/icon.png?v=2", true},
      {"/", false},
      {"", false},
      {"/ICON.PNG", false},
      {"/favicon.png", false},
      {"/icon.png/", false},
      {"/?x=/icon.png", false},
      {"/other", false},
  };
  for (const auto& c : cases) {
    const ToastResponse r = toast_scheme_handler(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    ASSERT_EQ(r.headers.size(), 2u) << c.path;
    EXPECT_EQ(r.headers[0].first, "Content-Type");
    EXPECT_EQ(r.headers[0].second, c.icon ? "image/png" : "text/html; charset=utf-8") << c.path;
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
    EXPECT_EQ(r.body, c.icon ? popup_icon_png() : std::string(popup_page_html())) << c.path;
  }
}

TEST(ToastScheme, PageIsOneSelfContainedUtf8Document) {
  const std::string_view page = popup_page_html();
  EXPECT_TRUE(text::is_valid_utf8(page));
  EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"en\">"));
  EXPECT_NE(page.find("<title>Varneo — notification</title>"), std::string_view::npos);
  // No external resource: nothing is fetched by URL but the admitted avatar.
  for (std::string_view fetch : {"src=\"http", "href=", "@import", "url(", "innerHTML", "outerHTML",
                                 "insertAdjacentHTML", "document.write"})
    EXPECT_EQ(page.find(fetch), std::string_view::npos) << fetch;
}

}  // namespace
}  // namespace varneo::notifications
