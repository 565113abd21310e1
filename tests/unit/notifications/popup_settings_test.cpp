/*
 * Tests how configuring notifications affects open pop-ups, and how pop-ups are closed.
 * `TwoPopups` builds a `PopupApp` with two open pop-ups for user u1, one of them reported ready,
 * so each test starts with two windows, two visible entries, one shown id and a label counter of
 * 2. The tests then change the settings or close windows, and inspect the locked state and the
 * fake host's windows and list of destroyed labels.
 */
#include <gtest/gtest.h>

#include "notifications/popup_closing.h"
#include "popup_app.h"

namespace varneo::notifications {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two pop-ups of user u1 open, one of them shown (its id remembered).
struct TwoPopups : PopupApp {
  // `show_ready` answers "ok null" and records "a" as a shown id, while `show` of "b" opens a
  // second window that has not been reported ready.
  TwoPopups() {
    configure("\"u1\"", true);
    EXPECT_EQ(show_ready(notice("a"), "varneo-toast-1"), "ok null");
    EXPECT_EQ(show(notice("b")), "ok true");
  }
};

// Pop-ups survive only when the switch stays on and the user id is byte-for-byte the same. "U1",
// "" and null all count as a different user. On a clear, both windows are destroyed in label
// order. The label counter stays at 2 in every case, so the next label never reuses a number.
TEST(NotificationSettings, ClearsUnlessStillOnForTheSameUser) {
  const struct {
    const char* user_json;
    bool enabled;
    bool kept;
    std::optional<std::string> stored_user;
  } cases[] = {
      {"\"u1\"", true, true, "u1"},        {"\"u1\"", false, false, "u1"}, {"\"u2\"", true, false, "u2"},
      {"null", true, false, std::nullopt}, {"\"\"", true, false, ""},      {"\"U1\"", true, false, "U1"},
  };
  for (const auto& c : cases) {
    TwoPopups app;
    EXPECT_EQ(app.configure(c.user_json, c.enabled), "ok null") << c.user_json << c.enabled;
    auto s = app.state.lock();
    EXPECT_EQ(s->user_id, c.stored_user);
    EXPECT_EQ(s->enabled, c.enabled);
    EXPECT_EQ(s->shown_ids.size(), c.kept ? 1u : 0u) << c.user_json << c.enabled;
    EXPECT_EQ(s->visible_popups.size(), c.kept ? 2u : 0u) << c.user_json << c.enabled;
    EXPECT_EQ(app.host.popup_labels().size(), c.kept ? 2u : 0u) << c.user_json << c.enabled;
    if (!c.kept) {
      EXPECT_THAT(app.host.destroyed(), ElementsAre("varneo-toast-1", "varneo-toast-2"));
    }
    EXPECT_EQ(s->popup_counter, 2u);
  }
}

// Leaving `userId` out is decoded the same as null, so going from absent to null keeps the shown
// ids. The empty string is a distinct user and clears them.
TEST(NotificationSettings, AbsentUsersAreTheSameButEmptyIsNotAbsent) {
  PopupApp app;
  ASSERT_EQ(app.call("configure_windows_notifications", "{\"enabled\":true}"), "ok null");
  app.state.lock()->shown_ids.push_back("x");
  EXPECT_EQ(app.configure("null", true), "ok null");
  EXPECT_EQ(app.state.lock()->shown_ids.size(), 1u) << "left out and null are the same absent user";
  EXPECT_EQ(app.configure("\"\"", true), "ok null");
  EXPECT_THAT(app.state.lock()->shown_ids, IsEmpty());
}

// Each error names the offending key. `enabled` stays at its initial false, which shows that
// nothing was applied after a decoding error.
TEST(NotificationSettings, ArgumentsAreDecodedBeforeTheBody) {
  PopupApp app;
  EXPECT_EQ(app.call("configure_windows_notifications", "{\"userId\":\"u1\"}"),
            "err invalid args `enabled` for command `configure_windows_notifications`: command "
            "configure_windows_notifications missing required key enabled");
  EXPECT_EQ(
      app.call("configure_windows_notifications", "{\"userId\":5,\"enabled\":true}"),
      "err invalid args `userId` for command `configure_windows_notifications`: invalid type: integer `5`, "
      "expected a string");
  EXPECT_FALSE(app.state.lock()->enabled);
}

// Turning notifications off and on again leaves no pop-ups and forgets "a", which can then show
// again. It gets label 3 because the counter was not reset, and slot 0 because every slot is free.
TEST(NotificationSettings, SwitchingOffForgetsShownIdsAndLabelsKeepCounting) {
  TwoPopups app;
  app.configure("\"u1\"", false);
  app.configure("\"u1\"", true);
  EXPECT_THAT(app.open_labels(), IsEmpty()) << "switching on does not bring them back";
  EXPECT_EQ(app.show(notice("a")), "ok true") << "a shown id may pop up again";
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-3@0"));
}

// `close_popup` looks up the window by label even when the entry is gone. An unknown label, or one
// already destroyed, does nothing.
TEST(ClosingPopups, ClosePopupByLabel) {
  TwoPopups app;
  close_popup(app.handle, "varneo-toast-9");  // neither entry nor window
  EXPECT_THAT(app.host.destroyed(), IsEmpty());
  app.state.lock()->visible_popups.clear();  // entry gone, window still there
  close_popup(app.handle, "varneo-toast-2");
  EXPECT_THAT(app.host.destroyed(), ElementsAre("varneo-toast-2"));
  close_popup(app.handle, "varneo-toast-2");  // again: nothing
  EXPECT_THAT(app.host.destroyed(), ElementsAre("varneo-toast-2"));
}

// Closing all pop-ups destroys the windows and empties `visible_popups`, but leaves `enabled`, the
// user and the shown ids untouched.
TEST(ClosingPopups, CloseAllKeepsTheSettingsAndTheShownIds) {
  TwoPopups app;
  close_all_popups(app.handle);
  EXPECT_THAT(app.host.destroyed(), ElementsAre("varneo-toast-1", "varneo-toast-2"));
  auto s = app.state.lock();
  EXPECT_THAT(s->visible_popups, IsEmpty());
  EXPECT_EQ(s->shown_ids.size(), 1u);
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->user_id, "u1");
  s.release();
  close_all_popups(app.handle);  // none open: nothing
  EXPECT_EQ(app.host.destroyed().size(), 2u);
}

// Matching is exact and case-sensitive, and the remaining entries keep their order.
TEST(ClosingPopups, RemoveEntriesKeepsTheOthersInOrder) {
  std::deque<PopupEntry> entries = {{"varneo-toast-1", notice("a"), 0},
                                    {"varneo-toast-2", notice("b"), 1},
                                    {"varneo-toast-3", notice("c"), 2}};
  remove_popup_entries(entries, "varneo-toast-2");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "varneo-toast-1");
  EXPECT_EQ(entries[1].label, "varneo-toast-3");
  remove_popup_entries(entries, "VARNEO-TOAST-1");
  EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace varneo::notifications
