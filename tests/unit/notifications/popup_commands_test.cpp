#include <gtest/gtest.h>

#include "notifications/popup_closing.h"
#include "notifications/popup_icon.h"
#include "popup_app.h"

namespace varneo::notifications {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kToast = "varneo-toast-1";

// One pop-up open for user u1 (label varneo-toast-1), not yet ready.
struct OnePopup : PopupApp {
  explicit OnePopup(records::Notice n = notice("n1", "u1", "DIRECT_MESSAGE")) : shown(n) {
    configure("\"u1\"", true);
    EXPECT_EQ(show(n), "ok true");
  }
  records::Notice shown;
};

TEST(PopupCommands, ContentAnswersTheCallingPopupsNotice) {
  auto n = notice("n1", "u1", "DIRECT_MESSAGE");
  n.avatarUrl = "https://cdn.example/a.png";
  OnePopup app(n);
  EXPECT_EQ(app.call("notification_popup_content", "{}", kToast),
            "ok {\"kind\":\"DIRECT_MESSAGE\",\"title\":\"Title\",\"body\":\"Body\",\"avatarUrl\":"
            "\"https://cdn.example/a.png\",\"iconDataUrl\":\"" +
                popup_icon_data_url() + "\",\"durationMs\":20000}");
  EXPECT_EQ(app.call("notification_popup_content", "{}", "varneo-toast-9"), "err Notification expired.");
  EXPECT_THAT(app.host.destroyed(), IsEmpty()) << "content shows and closes nothing";
}

TEST(PopupCommands, ReadyShowsAndRemembersOnlyWhileTheMainWindowIsBehind) {
  const struct {
    const char* what;
    std::function<void(PopupApp&)> arrange;
    std::string answer;
    bool shown;       // the pop-up became visible
    bool remembered;  // its id is in shown_ids
    bool closed;
  } cases[] = {
      {"main window behind", {}, "ok null", true, true, false},
      {"main window in front", [](PopupApp& a) { a.host.set_main_focused(true); }, "ok null", false, false,
       true},
      {"focus query fails", [](PopupApp& a) { a.host.fail("is_focused", "x"); }, "ok null", false, false,
       true},
      {"main window gone", [](PopupApp& a) { a.host.remove_main(); }, "ok null", false, false, true},
      {"showing fails", [](PopupApp& a) { a.host.fail("show_inactive", "cannot show"); }, "err cannot show",
       false, false, false},
      {"pop-ups switched off meanwhile",
       [](PopupApp& a) {
         auto s = a.state.lock();
         s->enabled = false;
       },
       "err Notification expired.", false, false, false},
  };
  for (const auto& c : cases) {
    OnePopup app;
    if (c.arrange) c.arrange(app);
    EXPECT_EQ(app.call("notification_popup_ready", "{}", kToast), c.answer) << c.what;
    auto w = app.host.window(kToast);
    EXPECT_EQ(w && w->visible, c.shown) << c.what;
    EXPECT_EQ(!w, c.closed) << c.what;
    auto s = app.state.lock();
    EXPECT_EQ(s->shown_ids.size(), c.remembered ? 1u : 0u) << c.what;
    EXPECT_EQ(s->visible_popups.empty(), c.closed) << c.what;
  }
}

TEST(PopupCommands, ShownNoticeDoesNotPopUpAgain) {
  OnePopup app;
  ASSERT_EQ(app.call("notification_popup_ready", "{}", kToast), "ok null");
  ASSERT_EQ(app.call("notification_popup_action", "{\"open\":false}", kToast), "ok null");
  EXPECT_EQ(app.show(app.shown), "ok false");
}

TEST(PopupCommands, ShownIdsKeepTheNewest2000) {
  PopupApp app;
  app.configure("\"u1\"", true);
  for (int i = 1; i <= 2001; ++i) {
    const std::string label = "varneo-toast-" + std::to_string(i);
    ASSERT_EQ(app.show_ready(notice("n" + std::to_string(i)), label), "ok null") << i;
    ASSERT_EQ(app.call("notification_popup_action", "{\"open\":false}", label), "ok null");
  }
  {
    auto s = app.state.lock();
    ASSERT_EQ(s->shown_ids.size(), 2000u);
    EXPECT_EQ(s->shown_ids.front(), "n2");
    EXPECT_EQ(s->shown_ids.back(), "n2001");
  }
  EXPECT_EQ(app.show(notice("n1")), "ok true") << "the dropped id may show again";
  EXPECT_EQ(app.show(notice("n2")), "ok false");
}

TEST(PopupCommands, ActionOpensTheNoticeInTheMainWindow) {
  auto n = notice("n1", "u1", "CHANNEL_MENTION");
  n.avatarUrl = "http://not-filtered.example/a.png";
  OnePopup app(n);
  app.host.set_main_focused(false);
  EXPECT_EQ(app.call("notification_popup_action", "{\"open\":true}", kToast), "ok null");
  ASSERT_EQ(app.host.events().size(), 1u);
  EXPECT_EQ(app.host.events()[0].name, "varneo:notification-open");
  EXPECT_EQ(
      app.host.events()[0].payload,
      "{\"id\":\"n1\",\"userId\":\"u1\",\"kind\":\"CHANNEL_MENTION\",\"title\":\"Title\",\"body\":\"Body\","
      "\"href\":\"/protected/tasks/7\",\"avatarUrl\":\"http://not-filtered.example/a.png\"}");
  EXPECT_TRUE(app.host.main_focused());
  EXPECT_TRUE(app.host.window("main")->visible);
  EXPECT_FALSE(app.host.window(kToast));
  EXPECT_THAT(app.open_labels(), IsEmpty());
}

TEST(PopupCommands, ActionFailuresLeaveThePopupOpen) {
  const struct {
    const char* what;
    std::function<void(PopupApp&)> arrange;
    std::string answer;
  } cases[] = {
      {"no main window", [](PopupApp& a) { a.host.remove_main(); }, "err Varneo window missing."},
      {"show fails", [](PopupApp& a) { a.host.fail("show", "show refused"); }, "err show refused"},
      {"unminimise fails", [](PopupApp& a) { a.host.fail("unminimize", "unminimise refused"); },
       "err unminimise refused"},
      {"focus fails", [](PopupApp& a) { a.host.fail("set_focus", "focus refused"); }, "err focus refused"},
      {"emit fails", [](PopupApp& a) { a.host.fail("emit_event", "no listener"); }, "err no listener"},
  };
  for (const auto& c : cases) {
    OnePopup app;
    c.arrange(app);
    EXPECT_EQ(app.call("notification_popup_action", "{\"open\":true}", kToast), c.answer) << c.what;
    EXPECT_TRUE(app.host.window(kToast)) << c.what;
    EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-1@0")) << c.what;
    EXPECT_THAT(app.host.events(), IsEmpty()) << c.what;
    // Dismissing still works.
    EXPECT_EQ(app.call("notification_popup_action", "{\"open\":false}", kToast), "ok null") << c.what;
    EXPECT_FALSE(app.host.window(kToast)) << c.what;
  }
}

TEST(PopupCommands, ActionWithoutAnEntryStillClosesTheWindowAndSendsNothing) {
  for (bool open : {false, true}) {
    OnePopup app;
    {
      auto s = app.state.lock();
      s->visible_popups.clear();
    }
    EXPECT_EQ(app.call("notification_popup_action", open ? "{\"open\":true}" : "{\"open\":false}", kToast),
              "ok null");
    EXPECT_FALSE(app.host.window(kToast));
    EXPECT_THAT(app.host.events(), IsEmpty());
  }
}

TEST(PopupCommands, QuickReplyIsTrimmedAndSentForADirectMessage) {
  OnePopup app;
  const std::string reply = std::string(7999, 'r') + "\xf0\x9f\x98\x80";  // 8000 characters
  EXPECT_EQ(app.call("notification_popup_quick_reply", "{\"body\":\" \\u3000" + reply + "\\n \"}", kToast),
            "ok null");
  ASSERT_EQ(app.host.events().size(), 1u);
  EXPECT_EQ(app.host.events()[0].name, "varneo:notification-quick-reply");
  EXPECT_EQ(app.host.events()[0].payload,
            "{\"notice\":" + records::serialize_notice(app.shown) + ",\"body\":\"" + reply + "\"}");
  EXPECT_FALSE(app.host.window(kToast));
}

TEST(PopupCommands, QuickReplyRefusals) {
  const std::string too_long = std::string(8001, 'r');
  const struct {
    const char* what;
    records::Notice notice;
    std::string body_json;
    std::function<void(PopupApp&)> arrange;
    std::string answer;
  } cases[] = {
      {"blanks only",
       notice("n1", "u1", "DIRECT_MESSAGE"),
       "\" \\t\\u00a0 \"",
       {},
       "err Reply must contain between 1 and 8000 characters."},
      {"8001 characters",
       notice("n1", "u1", "DIRECT_MESSAGE"),
       "\"" + too_long + "\"",
       {},
       "err Reply must contain between 1 and 8000 characters."},
      {"length checked before the entry", notice("n1", "u1", "DIRECT_MESSAGE"), "\"\"",
       [](PopupApp& a) { a.state.lock()->visible_popups.clear(); },
       "err Reply must contain between 1 and 8000 characters."},
      {"no entry", notice("n1", "u1", "DIRECT_MESSAGE"), "\"hi\"",
       [](PopupApp& a) { a.state.lock()->visible_popups.clear(); }, "err Notification expired."},
      {"not a direct message",
       notice("n1", "u1", "CHANNEL_MENTION"),
       "\"hi\"",
       {},
       "err Quick reply is unavailable for this notification."},
      {"direct message in lower case",
       notice("n1", "u1", "direct_message"),
       "\"hi\"",
       {},
       "err Quick reply is unavailable for this notification."},
      {"link refused at reply time", notice("n1", "u1", "DIRECT_MESSAGE"), "\"hi\"",
       [](PopupApp& a) { a.state.lock()->visible_popups.front().notice.href = "/elsewhere"; },
       "err Quick reply is unavailable for this notification."},
      {"no main window", notice("n1", "u1", "DIRECT_MESSAGE"), "\"hi\"",
       [](PopupApp& a) { a.host.remove_main(); }, "err Varneo window missing."},
      {"emit fails", notice("n1", "u1", "DIRECT_MESSAGE"), "\"hi\"",
       [](PopupApp& a) { a.host.fail("emit_event", "emit refused"); }, "err emit refused"},
      {"missing body",
       notice("n1", "u1", "DIRECT_MESSAGE"),
       "",
       {},
       "err invalid args `body` for command `notification_popup_quick_reply`: command "
       "notification_popup_quick_reply missing required key body"},
  };
  for (const auto& c : cases) {
    OnePopup app(c.notice);
    if (c.arrange) c.arrange(app);
    const std::string args = c.body_json.empty() ? "{}" : "{\"body\":" + c.body_json + "}";
    EXPECT_EQ(app.call("notification_popup_quick_reply", args, kToast), c.answer) << c.what;
    EXPECT_TRUE(app.host.window(kToast)) << c.what << ": the pop-up stays open";
    EXPECT_THAT(app.host.events(), IsEmpty()) << c.what;
  }
}

TEST(PopupCommands, ReplacedUsersPopupsAreFoundByNoCommand) {
  OnePopup app;
  // The main page's user changes without a configure call reaching the pop-up
  // (as between configure's release of the lock and its close_popup calls).
  app.state.lock()->user_id = "u2";
  EXPECT_EQ(app.call("notification_popup_content", "{}", kToast), "err Notification expired.");
  EXPECT_EQ(app.call("notification_popup_ready", "{}", kToast), "err Notification expired.");
  EXPECT_EQ(app.call("notification_popup_quick_reply", "{\"body\":\"hi\"}", kToast),
            "err Notification expired.");
  EXPECT_EQ(app.call("notification_popup_action", "{\"open\":true}", kToast), "ok null");
  EXPECT_THAT(app.host.events(), IsEmpty());
  EXPECT_FALSE(app.host.window(kToast));
}

TEST(PopupCommands, FaultInsideTheLockPoisonsItForEveryCommand) {
  OnePopup app;
  app.host.throw_in("show_inactive");  // a fault while ready holds the lock
  EXPECT_EQ(app.call("notification_popup_ready", "{}", kToast), "err fake host fault in show_inactive");
  const std::string poisoned = "err poisoned lock: another task failed inside";
  const struct {
    std::string command, args, window;
  } calls[] = {
      {"configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":false}", "main"},
      {"show_windows_notification", notice_args(notice("n2")), "main"},
      {"notification_popup_content", "{}", kToast},
      {"notification_popup_ready", "{}", kToast},
      {"notification_popup_action", "{\"open\":true}", kToast},
      {"notification_popup_quick_reply", "{\"body\":\"hi\"}", kToast},
  };
  for (const auto& c : calls) EXPECT_EQ(app.call(c.command, c.args, c.window), poisoned) << c.command;
  EXPECT_THAT(app.host.events(), IsEmpty());
  EXPECT_TRUE(app.host.window(kToast)) << "nothing closed while poisoned";
  EXPECT_TRUE(app.state.lock()->enabled) << "configure stored nothing";

  // Closing: all at once does nothing; one by label destroys its window but
  // leaves the entry.
  close_all_popups(app.handle);
  EXPECT_TRUE(app.host.window(kToast));
  close_popup(app.handle, kToast);
  EXPECT_FALSE(app.host.window(kToast));
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-1@0"));
}

}  // namespace
}  // namespace varneo::notifications
