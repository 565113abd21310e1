/*
 * Tests the show-notice path end to end against `PopupApp`'s fake window host: the answer for each
 * failure or suppression, slot assignment and eviction, monitor choice, locking against the host,
 * concurrency, expiry, and windows closed by the system. Open pop-ups are read back through
 * `open_labels()` as "label@slot" strings, and the host records built and destroyed windows. A
 * failing host operation is simulated with `fail` and undone with `heal`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "notifications/popup_window.h"
#include "popup_app.h"

namespace varneo::notifications {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Validity is checked first: an invalid notice is reported even without a main window. Being
// focused, disabled, having no user, or belonging to another user (compared case-sensitively)
// gives "ok false", not an error. Every non-"ok true" answer leaves neither an entry nor a window.
// Even when the current monitor is known, a failing primary-monitor query still surfaces its
// error.
TEST(ShowNotice, AnswersByCase) {
  const struct {
    const char* what;
    std::function<void(PopupApp&)> arrange;
    records::Notice notice;
    std::string answer;
  } cases[] = {
      {"opened", {}, notice("n1"), "ok true"},
      {"invalid even without a main window", [](PopupApp& a) { a.host.remove_main(); },
       [] {
         auto n = notice("n1");
         n.href = "/protected#x";
         return n;
       }(),
       "err Invalid notification."},
      {"no main window", [](PopupApp& a) { a.host.remove_main(); }, notice("n1"),
       "err Varneo window missing."},
      {"focus query fails", [](PopupApp& a) { a.host.fail("is_focused", "window handle gone"); },
       notice("n1"), "err window handle gone"},
      {"main window in front", [](PopupApp& a) { a.host.set_main_focused(true); }, notice("n1"), "ok false"},
      {"disabled", [](PopupApp& a) { a.configure("\"u1\"", false); }, notice("n1"), "ok false"},
      {"no user", [](PopupApp& a) { a.configure("null", true); }, notice("n1"), "ok false"},
      {"another user's notice", {}, notice("n1", "u2"), "ok false"},
      {"user differs in case", {}, notice("n1", "U1"), "ok false"},
      {"window build fails", [](PopupApp& a) { a.host.fail("build_popup", "out of handles"); }, notice("n1"),
       "err Unable to open Varneo pop-up: out of handles"},
      {"current monitor query fails", [](PopupApp& a) { a.host.fail("current_monitor", "no screen info"); },
       notice("n1"), "err no screen info"},
      {"primary monitor query fails though the current one is known",
       [](PopupApp& a) { a.host.fail("primary_monitor", "no primary"); }, notice("n1"), "err no primary"},
      {"no monitor at all", [](PopupApp& a) { a.host.set_monitors(std::nullopt, std::nullopt); },
       notice("n1"), "err No display available."},
  };
  for (const auto& c : cases) {
    PopupApp app;
    ASSERT_EQ(app.configure("\"u1\"", true), "ok null");
    if (c.arrange) c.arrange(app);
    EXPECT_EQ(app.show(c.notice), c.answer) << c.what;
    // The expected position 1524,876 is the full_hd slot-0 placement from popup_rules_test.
    if (c.answer == "ok true") {
      EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-1@0")) << c.what;
      auto w = app.host.window("varneo-toast-1");
      ASSERT_TRUE(w && w->layout) << c.what;
      EXPECT_FALSE(w->visible) << "built hidden";
      EXPECT_EQ(w->layout->url, "varneo-toast://localhost/");
      EXPECT_EQ(w->layout->title, "Varneo — notification");
      EXPECT_DOUBLE_EQ(w->layout->x, 1524);
      EXPECT_DOUBLE_EQ(w->layout->y, 876);
    } else {
      EXPECT_THAT(app.open_labels(), IsEmpty()) << c.what;
      EXPECT_THAT(app.host.popup_labels(), IsEmpty()) << c.what;
    }
  }
}

// A notice suppressed while the main window is focused is not recorded, so the same id opens
// later. Once open, a repeated id answers "ok false".
TEST(ShowNotice, SuppressedNoticeIsNotRememberedSoItShowsLater) {
  PopupApp app;
  app.configure("\"u1\"", true);
  app.host.set_main_focused(true);
  EXPECT_EQ(app.show(notice("n1")), "ok false");
  app.host.set_main_focused(false);
  EXPECT_EQ(app.show(notice("n1")), "ok true");
  EXPECT_EQ(app.show(notice("n1")), "ok false") << "the same id while its pop-up is open";
}

// At most three pop-ups stay open. The fourth destroys the oldest entry (label 1, slot 0) and
// takes the lowest free slot, 0, so it lands at slot 0's y of 876.
TEST(ShowNotice, FourthNoticeEvictsTheOldestAndTakesTheLowestFreeSlot) {
  PopupApp app;
  app.configure("\"u1\"", true);
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(app.show(notice(id)), "ok true");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-1@0", "varneo-toast-2@1", "varneo-toast-3@2"));
  EXPECT_EQ(app.show(notice("d")), "ok true");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-2@1", "varneo-toast-3@2", "varneo-toast-4@0"));
  EXPECT_THAT(app.host.destroyed(), ElementsAre("varneo-toast-1"));
  EXPECT_DOUBLE_EQ(app.host.window("varneo-toast-4")->layout->y, 876);
}

// The pop-up's own "open":false action frees slot 1. A direct message in slot 1 sits at 828 − 216
// = 612.
TEST(ShowNotice, ClosedMiddleSlotIsTheNextOnesSlot) {
  PopupApp app;
  app.configure("\"u1\"", true);
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(app.show(notice(id)), "ok true");
  ASSERT_EQ(app.call("notification_popup_action", "{\"open\":false}", "varneo-toast-2"), "ok null");
  EXPECT_EQ(app.show(notice("d", "u1", "DIRECT_MESSAGE")), "ok true");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-1@0", "varneo-toast-3@2", "varneo-toast-4@1"));
  EXPECT_DOUBLE_EQ(app.host.window("varneo-toast-4")->layout->y, 612);
}

// When the build fails, the evicted pop-up stays closed and the label number 4 is used up, so the
// next successful show gets label 5 in the free slot 0.
TEST(ShowNotice, FailedBuildKeepsItsNumberAndClosesTheEvictedPopup) {
  PopupApp app;
  app.configure("\"u1\"", true);
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(app.show(notice(id)), "ok true");
  app.host.fail("build_popup", "no resources");
  EXPECT_EQ(app.show(notice("d")), "err Unable to open Varneo pop-up: no resources");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-2@1", "varneo-toast-3@2"));
  app.host.heal("build_popup");
  EXPECT_EQ(app.show(notice("d")), "ok true");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-2@1", "varneo-toast-3@2", "varneo-toast-5@0"));
}

// The main window's current monitor is used when known: on the left monitor, x = −1280 + 1280 −
// 380 − 16 = −396. Without it, the primary monitor gives 1524.
TEST(ShowNotice, FollowsTheMainWindowsMonitorElseThePrimary) {
  const Monitor primary{0, 0, 1920, 1040, 1.0};
  const Monitor left{-1280, 0, 1280, 984, 1.0};
  {
    PopupApp app;
    app.configure("\"u1\"", true);
    app.host.set_monitors(left, primary);
    ASSERT_EQ(app.show(notice("a")), "ok true");
    EXPECT_DOUBLE_EQ(app.host.window("varneo-toast-1")->layout->x, -396);
  }
  {
    PopupApp app;
    app.configure("\"u1\"", true);
    app.host.set_monitors(std::nullopt, primary);
    ASSERT_EQ(app.show(notice("a")), "ok true");
    EXPECT_DOUBLE_EQ(app.host.window("varneo-toast-1")->layout->x, 1524);
  }
}

// The GUI thread answers window queries and builds, and it may itself wait for
// the state lock: a worker must never hold that lock while it asks. Each probe
// tries the lock from a thread of its own that it never joins, so a held lock
// fails the test instead of hanging it.
TEST(ShowNotice, AsksTheWindowHostOnlyWithTheStateLockReleased) {
  // The app lives on the heap so that, on failure, it can be leaked rather than destroyed while a
  // detached helper may still be waiting for its lock.
  auto owned = std::make_unique<PopupApp>();
  PopupApp& app = *owned;
  app.configure("\"u1\"", true);
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(app.show(notice(id)), "ok true");
  struct Helpers {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  const auto helpers = std::make_shared<Helpers>();
  std::vector<std::string> held;
  // The probe runs for each host operation. The operation's name is recorded in `held` if its
  // helper cannot take the state lock within 5 s.
  app.host.set_probe([&app, helpers, &held](const std::string& op) {
    // Shared ownership lets the detached helper write the flag even after this probe call has
    // returned.
    const auto got = std::make_shared<bool>(false);  // guarded by helpers->mutex
    std::unique_lock lock(helpers->mutex);
    ++helpers->running;
    std::thread([&app, helpers, got] {
      { auto g = app.state.lock(); }
      std::lock_guard done(helpers->mutex);
      *got = true;
      --helpers->running;
      helpers->changed.notify_all();
    }).detach();
    if (!helpers->changed.wait_for(lock, 5s, [&] { return *got; })) held.push_back(op);
  });
  // The first show covers both eviction and build, and the second, with a failing build, covers
  // the error path.
  EXPECT_EQ(app.show(notice("d")), "ok true");  // evicts, builds
  app.host.fail("build_popup", "x");
  EXPECT_EQ(app.show(notice("e")), "err Unable to open Varneo pop-up: x");
  app.host.set_probe({});
  EXPECT_THAT(held, IsEmpty()) << "asked the window host with the state lock held";
  std::unique_lock lock(helpers->mutex);
  // Waits until every detached helper has finished before `app` is destroyed at the end of the
  // test.
  if (!helpers->changed.wait_for(lock, 10s, [&] { return helpers->running == 0; })) {
    (void)owned.release();  // a helper still waits for the lock inside it
    FAIL() << "a probe's helper never got the state lock, even after show returned";
  }
}

// Six shows run at once with each id twice. Exactly three must open, and each must hold a
// different slot. The slot is read as the last character of "label@slot", which works while slots
// stay single-digit.
TEST(ShowNotice, ConcurrentNoticesTakeDistinctSlotsAndLabels) {
  PopupApp app;
  app.configure("\"u1\"", true);
  std::vector<std::future<std::string>> answers;
  for (const char* id : {"a", "b", "c", "a", "b", "c"})
    answers.push_back(std::async(std::launch::async, [&app, id] { return app.show(notice(id)); }));
  int opened = 0;
  for (auto& a : answers) opened += a.get() == "ok true";
  EXPECT_EQ(opened, 3) << "each id once";
  auto labels = app.open_labels();
  std::sort(labels.begin(), labels.end());
  std::set<char> slots;
  for (const auto& l : labels) slots.insert(l.back());
  EXPECT_EQ(slots, (std::set<char>{'0', '1', '2'}));
}

TEST(ShowNotice, PopupExpiresAfterTheStateExpiryWhetherOrNotItWasShown) {
  // The constructor argument sets a 50 ms expiry. Both pop-ups must close, "b" after being
  // reported ready and "a" without that, within a polling budget of 200 × 20 ms = 4 s.
  PopupApp app(50ms);
  app.configure("\"u1\"", true);
  ASSERT_EQ(app.show(notice("a")), "ok true");
  ASSERT_EQ(app.show(notice("b")), "ok true");
  ASSERT_EQ(app.call("notification_popup_ready", "{}", "varneo-toast-2"), "ok null");
  for (int i = 0; i < 200 && !app.host.popup_labels().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_THAT(app.host.popup_labels(), IsEmpty());
  EXPECT_THAT(app.open_labels(), IsEmpty());
}

TEST(ShowNotice, PopupClosedByTheSystemGivesUpItsSlotAtOnce) {
  PopupApp app;
  app.configure("\"u1\"", true);
  for (const char* id : {"a", "b", "c"}) ASSERT_EQ(app.show(notice(id)), "ok true");
  // A window closed by the system drops its entry at once without going through destroy, so
  // `destroyed()` stays empty. Slot 0 is then free for "d" with no eviction.
  app.host.system_close("varneo-toast-1");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-2@1", "varneo-toast-3@2"));
  EXPECT_EQ(app.show(notice("d")), "ok true");
  EXPECT_THAT(app.open_labels(), ElementsAre("varneo-toast-2@1", "varneo-toast-3@2", "varneo-toast-4@0"));
  EXPECT_THAT(app.host.destroyed(), IsEmpty()) << "nothing was evicted";
}

}  // namespace
}  // namespace varneo::notifications
