/*
 * Table-driven tests for the pure rules behind pop-ups: which notice links are allowed, when a
 * notice is valid, where a pop-up is placed on a monitor, which URLs the pop-up page may navigate
 * to, and what content is sent to the pop-up. Every case is a row of input and expected output,
 * and a failing row is named in the failure message. The `notice` helper comes from popup_app.h
 * and yields a valid notice by default; the cases change one field at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "notifications/notice_rules.h"
#include "notifications/popup_commands.h"
#include "notifications/popup_icon.h"
#include "notifications/popup_window.h"
#include "popup_app.h"

namespace varneo::notifications {
namespace {

// The link must be `/protected` itself, or `/protected` followed by `/` or `?`, and at most 1000
// bytes long ("/protected/" is 11 bytes, plus 989 gives 1000). A `#` directly after `/protected`
// is rejected, but a `#` after a deeper path is allowed. Backslash, tab, DEL and the C1 control
// U+0085 are rejected, while U+00A0 and é pass, so the check decodes UTF-8 rather than refusing
// every high byte.
TEST(NoticeRules, HrefAdmitsOnlyPathsAtOrBelowProtected) {
  const struct {
    std::string href;
    bool allowed;
  } cases[] = {
      {"/protected", true},
      {"/protected/", true},
      {"/protected?tab=chat&id=4", true},
      {"/protected/tasks/7#comment", true},
      {"/protected/" + std::string(989, 'a'), true},   // 1000 bytes
      {"/protected/" + std::string(990, 'a'), false},  // 1001 bytes
      {"/protected#x", false},
      {"/protectedx", false},
      {"/Protected/x", false},
      {"https://www.pellmar.site/protected/x", false},
      {"//evil.example/protected/", false},
      {"", false},
      {"/protected/a\\b", false},
      {"/protected/a\tb", false},
      {"/protected/a\x7f", false},
      {"/protected/a\xc2\x85", false},  // U+0085
      {"/protected/a\xc2\xa0", true},   // U+00A0 is no control
      {"/protected/caf\xc3\xa9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_notice_href(c.href), c.allowed) << c.href;
}

// The id limit counts bytes: 34 three-byte characters are 102 bytes, over the limit of 100. The
// title limit counts characters: 240 é are 480 bytes and still valid, while 241 characters are
// not. The body may be empty, but not longer than 1000 characters. The title is not trimmed, so a
// single blank is a valid title.
TEST(NoticeRules, ValidityCountsIdBytesAndTextCharacters) {
  const std::string e_acute = "\xc3\xa9";  // 2 bytes, 1 character
  const std::string three_byte = "\xe2\x82\xac";
  std::string title240, title241, id_34x3;
  for (int i = 0; i < 240; ++i) title240 += e_acute;
  title241 = title240 + "x";
  for (int i = 0; i < 34; ++i) id_34x3 += three_byte;

  const struct {
    const char* what;
    records::Notice n;
    bool valid;
  } cases[] = {
      {"plain", notice("n1"), true},
      {"id of 100 bytes", notice(std::string(100, 'i')), true},
      {"id of 101 bytes", notice(std::string(101, 'i')), false},
      {"id of 34 three-byte characters", notice(id_34x3), false},
      {"empty id", notice(""), false},
      {"title of 240 two-byte characters",
       [&] {
         auto n = notice("n");
         n.title = title240;
         return n;
       }(),
       true},
      {"title of 241 characters",
       [&] {
         auto n = notice("n");
         n.title = title241;
         return n;
       }(),
       false},
      {"empty title",
       [] {
         auto n = notice("n");
         n.title = "";
         return n;
       }(),
       false},
      {"empty body",
       [] {
         auto n = notice("n");
         n.body = "";
         return n;
       }(),
       true},
      {"body of 1000 characters",
       [] {
         auto n = notice("n");
         n.body = std::string(1000, 'b');
         return n;
       }(),
       true},
      {"body of 1001 characters",
       [] {
         auto n = notice("n");
         n.body = std::string(1001, 'b');
         return n;
       }(),
       false},
      {"bad link",
       [] {
         auto n = notice("n");
         n.href = "/elsewhere";
         return n;
       }(),
       false},
      {"blank title is not trimmed",
       [] {
         auto n = notice("n");
         n.title = " ";
         return n;
       }(),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_notice(c.n), c.valid) << c.what;
}

// Expected values for full_hd: x = 1920 − 380 − 16 = 1524 and y = 1040 − 156 − 8 = 876. A direct
// message is 204 tall, so y = 828. Each slot moves up by 216 whatever the kind (876 − 216 = 660).
// Coordinates are divided by the scale: 3840x2100 at (0,−2160) with scale 2 gives y = −1080 + 1050
// − 156 − 8 = −194. In a 300-wide area the width shrinks to 276 at x = 8. The kind must be exactly
// "DIRECT_MESSAGE".
TEST(PopupPlacement, BottomRightOfTheWorkAreaStackedBySlot) {
  const Monitor full_hd{0, 0, 1920, 1040, 1.0};
  const struct {
    const char* what;
    Monitor area;
    std::string kind;
    std::uint64_t slot;
    PopupPlacement expected;
  } cases[] = {
      {"ordinary notice", full_hd, "TASK_ASSIGNED", 0, {1524, 876, 380, 156}},
      {"direct message", full_hd, "DIRECT_MESSAGE", 0, {1524, 828, 380, 204}},
      {"slot 1", full_hd, "TASK_ASSIGNED", 1, {1524, 660, 380, 156}},
      {"direct message in slot 1", full_hd, "DIRECT_MESSAGE", 1, {1524, 612, 380, 204}},
      {"slot 2", full_hd, "", 2, {1524, 444, 380, 156}},
      {"scale 1.5", {0, 0, 2880, 1560, 1.5}, "TASK_ASSIGNED", 0, {1524, 876, 380, 156}},
      {"monitor left of the primary", {-1280, 0, 1280, 984, 1.0}, "", 0, {-396, 820, 380, 156}},
      {"monitor above, scaled", {0, -2160, 3840, 2100, 2.0}, "", 0, {1524, -194, 380, 156}},
      {"narrow work area", {0, 0, 300, 800, 1.0}, "", 0, {8, 636, 276, 156}},
      {"lower-case kind", full_hd, "direct_message", 0, {1524, 876, 380, 156}},
      {"kind with a trailing blank", full_hd, "DIRECT_MESSAGE ", 0, {1524, 876, 380, 156}},
  };
  for (const auto& c : cases) {
    const PopupPlacement p = popup_placement(c.area, c.kind, c.slot);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.expected.y) << c.what;
    EXPECT_DOUBLE_EQ(p.width, c.expected.width) << c.what;
    EXPECT_DOUBLE_EQ(p.height, c.expected.height) << c.what;
  }
}

// Only the exact strings with a trailing slash pass. Any path, query or fragment, a missing slash,
// https, or an upper-case scheme is refused.
TEST(PopupPlacement, NavigationFilterAdmitsExactlyThePageInItsTwoForms) {
  const struct {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"varneo-toast://localhost/", true},       {"http://varneo-toast.localhost/", true},
      {"varneo-toast://localhost/other", false}, {"varneo-toast://localhost/?q=1", false},
      {"varneo-toast://localhost/#top", false},  {"varneo-toast://localhost", false},
      {"http://varneo-toast.localhost", false},  {"https://varneo-toast.localhost/", false},
      {"https://www.pellmar.site/", false},      {"VARNEO-TOAST://localhost/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(popup_navigation_filter(c.url), c.allowed) << c.url;
}

TEST(PopupContentRules, AvatarAdmittedOnlyOverHttpsAndDurationByKind) {
  const std::string https = "https://";
  const struct {
    const char* what;
    std::optional<std::string> avatar;
    std::string kind;
    std::optional<std::string> shown_avatar;
    std::uint32_t duration;
  } cases[] = {
      {"bare scheme", https, "", https, 12000},
      {"2000 bytes", https + std::string(1992, 'a'), "X", https + std::string(1992, 'a'), 12000},
      {"2001 bytes", https + std::string(1993, 'a'), "X", std::nullopt, 12000},
      {"plain http", "http://cdn.example/a.png", "X", std::nullopt, 12000},
      {"scheme in capitals", "HTTPS://cdn.example/a.png", "X", std::nullopt, 12000},
      {"absent", std::nullopt, "X", std::nullopt, 12000},
      {"direct message", "https://cdn.example/a.png", "DIRECT_MESSAGE", "https://cdn.example/a.png", 20000},
      {"direct message in lower case", std::nullopt, "direct_message", std::nullopt, 12000},
  };
  for (const auto& c : cases) {
    auto n = notice("n1", "u1", c.kind);
    n.avatarUrl = c.avatar;
    const records::PopupContent content = popup_content(n);
    EXPECT_EQ(content.avatarUrl, c.shown_avatar) << c.what;
    EXPECT_EQ(content.durationMs, c.duration) << c.what;
    EXPECT_EQ(content.kind, c.kind) << c.what;
  }
}

// The title markup reaches the JSON verbatim, with only quotes and the newline escaped. An absent
// avatar serializes as null, and the fields appear in this order.
TEST(PopupContentRules, ContentCarriesTheNoticeTextsAndTheIconAsDataUrl) {
  auto n = notice("n1", "u1", "DIRECT_MESSAGE");
  n.title = "<img src=x onerror=alert(1)>";
  n.body = "Line \"one\"\n";
  EXPECT_EQ(records::serialize_popup_content(popup_content(n)),
            "{\"kind\":\"DIRECT_MESSAGE\",\"title\":\"<img src=x onerror=alert(1)>\",\"body\":\"Line "
            "\\\"one\\\"\\n\",\"avatarUrl\":null,\"iconDataUrl\":\"" +
                popup_icon_data_url() + "\",\"durationMs\":20000}");
  // Pins the data URL's media type and the start of its encoded payload.
  EXPECT_TRUE(popup_icon_data_url().starts_with("data:image/png;base64,iVBORw0KGgo"));
}

}  // namespace
}  // namespace varneo::notifications
