// Pop-up windows with the real pop-up page, served by the program's scheme,
// talking to the real notification core through the access rules. A virtual
// clock, put in front of the page's script, drives its timer.
#include "app/popup_window_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <memory>

#include "app/popup_hooks.h"
#include "app/toast_scheme.h"
#include "app/window_registry.h"
#include "commands/app_handle.h"
#include "commands/invoker.h"
#include "commands/runtime.h"
#include "config/app_context.h"
#include "notifications/notification_state.h"
#include "qt_test_app.h"
#include "records/argument_records.h"

namespace varneo::app {
namespace {

// A loopback port that counts and drops every connection made to it.
struct CountingServer {
  // Listens on loopback; each connection accepted is counted and closed at once.
  QTcpServer server;
  int connections = 0;
  // Port 0 picks any free port; a test can ask for a fixed one such as 80.
  bool listen(quint16 port = 0) {
    if (!server.listen(QHostAddress::LocalHost, port)) return false;
    // Connected after a successful listen; the loop drains every pending connection, so several at
    // once are all counted.
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (auto* socket = server.nextPendingConnection()) {
        ++connections;
        socket->close();
      }
    });
    return true;
  }
};

using namespace std::chrono_literals;
using testing::run_js;
using testing::wait_until;

// Date.now and timers with a delay run on virtual time that only
// __clock.advance(ms) moves; zero-delay timers stay real.
const QString kVirtualClock = QStringLiteral(R"js(
(function () {
  var realSetTimeout = window.setTimeout.bind(window);
  var realClearTimeout = window.clearTimeout.bind(window);
  var now = 1000000, next = 1, timers = new Map();
  Date.now = function () { return now; };
  window.setTimeout = function (fn, ms) {
    if (!ms) return realSetTimeout(fn, 0);
    var id = 'v' + next++;
    timers.set(id, { at: now + ms, fn: fn });
    return id;
  };
  window.clearTimeout = function (id) {
    if (typeof id === 'string') timers.delete(id); else realClearTimeout(id);
  };
  window.__clock = {
    advance: function (ms) {
      var end = now + ms;
      for (;;) {
        var due = null;
        timers.forEach(function (t, id) { if (t.at <= end && (!due || t.at < due.t.at)) due = { id: id, t: t }; });
        if (!due) break;
        timers.delete(due.id);
        now = due.t.at;
        due.t.fn();
      }
      now = end;
      return timers.size;
    }
  };
})();
)js");

// Builds a notice for user u1 with fixed title and body, the given id and kind, and no value in
// the last field; later tests compare against this title.
records::Notice notice(std::string id, std::string kind = "TASK_ASSIGNED") {
  return records::Notice{
      std::move(id),         "u1",        std::move(kind), "Shot 12 is yours", "Layout, then blocking.",
      "/protected/tasks/12", std::nullopt};
}

class PopupWindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The later steps dereference context_, so the test stops here if it could not be built.
    ASSERT_TRUE(context_.has_value()) << context_.error();
    // The pop-up pages are served by this scheme handler; the profile is its parent and so owns
    // it.
    profile_.installUrlSchemeHandler(QByteArray(kToastScheme.data(), kToastScheme.size()),
                                     new ToastSchemeHandler(*hooks_, &profile_));
    // The main window uses the same profile and the fixture's dispatch, so its calls go through
    // the access rules.
    main_ = std::make_unique<WebWindow>("main", profile_, dispatch(), config::page_api_scripts(), no_events_);
    windows_.add(*main_);
    host_.watch(*main_);
    // Events reach only a page whose address may listen: the start page's.
    // Its script attaches to the bridge once its channel is up, which forgets
    // earlier listeners; a call answered proves the attach is behind us.
    main_->setHtml(QStringLiteral("<!doctype html><body><script>varneoDesktop.invoke('app_name')"
                                  ".finally(() => { window.attached = true; })</script></body>"),
                   QUrl(QString::fromStdString(context_->main_window().url)));
    // Continues only once the page's call was answered, so nothing later in SetUp is lost to the
    // attach.
    ASSERT_TRUE(wait_until([&] { return run_js(*main_->page(), "window.attached === true").toBool(); }));
    handle_.context = &*context_;
    handle_.events = &windows_;
    handle_.windows = &host_;
    // Registered after the handle points at the context, the registry and the host.
    notifications::register_notification_state(handle_, state_);
    notifications_seen_ = std::make_shared<std::vector<std::pair<QString, QString>>>();
    // Listener id 1 for both events is added straight on main's bridge, so events of these names
    // sent to main are emitted by the bridge and recorded below.
    for (const char* event : {"varneo:notification-open", "varneo:notification-quick-reply"})
      main_->bridge().listen(event, 1);
    // The lambda captures the shared_ptr by value, so it does not depend on the fixture's members
    // being alive.
    QObject::connect(&main_->bridge(), &PageBridge::eventEmitted,
                     [seen = notifications_seen_](const QString& e, const QString& p) {
                       seen->push_back({e, p});
                     });
    // Notifications are enabled for u1; the quick-reply test later changes the state's user to
    // make a send fail.
    ASSERT_EQ(call_main("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":true}"),
              "ok null");
  }
  void TearDown() override {
    // Pop-ups are shut down before the main window goes.
    host_.shut_down();
    main_.reset();
  }

  PageBridge::Dispatch dispatch() {
    // Calls go to the real invoker; the access check asks the context's access rules with the key,
    // label and URL.
    return {[this](commands::Invocation call, commands::ReplyCallback reply) {
              invoker_.invoke(std::move(call), std::move(reply));
            },
            [this](std::string_view key, std::string_view label, std::string_view url) {
              return context_->access.admits(key, label, url);
            }};
  }

  std::string call_main(const std::string& command, const std::string& args) {
    // Assumes args parses; every caller passes literal JSON.
    auto payload = commands::Payload::parse(args);
    std::optional<commands::Reply> answer;
    // The reply writes into shared storage, so an answer that comes after the wait gives up still
    // writes to live memory.
    auto shared = std::make_shared<std::optional<commands::Reply>>();
    // Made as the main window at the main window's address, as its page would call.
    invoker_.invoke({"main", context_->main_window().url, command, std::move(*payload)},
                    [shared](commands::Reply r) { *shared = std::move(r); });
    wait_until([&] { return shared->has_value(); });
    if (!shared->has_value()) return "no answer";
    // "ok " with the reply's text or "err " with its error, so callers compare one string.
    return **shared ? "ok " + (**shared)->text : "err " + (**shared).error();
  }

  // Shows the notice and waits for its page to be shown (ready answered).
  WebWindow* show(const records::Notice& n, const std::string& label) {
    // "ok true" means the notice was accepted for showing.
    EXPECT_EQ(call_main("show_windows_notification", "{\"notice\":" + records::serialize_notice(n) + "}"),
              "ok true");
    WebWindow* popup = host_.popup(label);
    EXPECT_TRUE(popup);
    // The pop-up counts as shown only once its window is visible; nullptr if it vanished or never
    // became visible.
    if (!popup || !wait_until([&] { return host_.popup(label) && popup->isVisible(); })) return nullptr;
    return popup;
  }
  QVariant js(WebWindow* popup, const QString& script) { return run_js(*popup->page(), script); }
  // Ten seconds by default; the timer test passes 500 ms where the pop-up must stay open.
  bool closed(const std::string& label, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    return wait_until([&] { return !host_.popup(label); }, within);
  }
  // The page starts its timer once the answer to its ready call is back.
  bool timer_running(WebWindow* popup) {
    // advance(0) moves no time and returns the number of pending delayed timers; 1 means the
    // page's close timer has been started.
    return wait_until([&] { return js(popup, "__clock.advance(0)").toInt() == 1; });
  }

  struct NoEvents : WindowEvents {
    bool close_requested(WebWindow&) override { return false; }
    void destroyed(const std::string&) override {}
  } no_events_;
  // Built before the members that read it; invoker_ receives *context_ when it is constructed.
  Result<config::AppContext> context_ = config::generate_context();
  QWebEngineProfile profile_;
  std::unique_ptr<PopupHooks> hooks_ = make_popup_hooks();
  WindowRegistry windows_;
  commands::AppHandle handle_;
  notifications::NotificationState state_;
  const commands::CommandTable table_ = commands::build_command_table();
  commands::Runtime runtime_;
  // Members are built in declaration order, so context_, handle_, table_ and runtime_ all exist
  // before invoker_.
  commands::Invoker invoker_{*context_, handle_, table_, runtime_};
  // kVirtualClock goes to the host, which puts it in front of the pop-up page's script so that
  // script's timers run on virtual time.
  PopupWindowHost host_{windows_, profile_, dispatch(), config::page_api_scripts(), {kVirtualClock}};
  std::unique_ptr<WebWindow> main_;
  std::shared_ptr<std::vector<std::pair<QString, QString>>> notifications_seen_;
};

// A pop-up must be a frameless, always-on-top tool window of fixed size that does not take focus,
// on the scheme's page.
TEST_F(PopupWindowHostTest, WindowIsAFramelessTopMostToolShownWithoutActivation) {
  WebWindow* popup = show(notice("n1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->windowTitle(), QStringLiteral("Varneo — notification"));
  EXPECT_TRUE(popup->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(popup->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(popup->size(), QSize(380, 156));
  EXPECT_EQ(popup->page()->url().toString(), QStringLiteral("varneo-toast://localhost/"));
  // Showing the notice recorded its id as shown, exactly once.
  EXPECT_EQ(state_.lock()->shown_ids.size(), 1u);
}

// HTML in the title and body must appear as plain text: no element is created and no handler runs.
TEST_F(PopupWindowHostTest, NoticeTextsAreShownAsTextAndRunNothing) {
  auto n = notice("n1", "");
  // An image with an error handler: if inserted as HTML it would set __ran to 1.
  n.title = "<img src=x onerror=\"window.__ran=1\">";
  n.body = "<script>window.__ran=2</script><b>bold</b>";
  WebWindow* popup = show(n, "varneo-toast-1");
  ASSERT_TRUE(popup);
  EXPECT_EQ(js(popup, "document.getElementById('title').textContent").toString().toStdString(), n.title);
  EXPECT_EQ(js(popup, "document.getElementById('body').textContent").toString().toStdString(), n.body);
  // Any element parsed from the notice texts would raise the count of images and scripts.
  EXPECT_EQ(js(popup, "document.images.length + document.scripts.length").toInt(),
            3);  // two logos, one script
  EXPECT_EQ(js(popup, "String(window.__ran)").toString(), QStringLiteral("undefined"));
  // An empty kind gets the generic label.
  EXPECT_EQ(js(popup, "document.getElementById('kind').textContent").toString(),
            QStringLiteral("Notification"));
  EXPECT_EQ(js(popup, "document.getElementById('reply').getAttribute('data-visible')").toString(),
            QStringLiteral("false"));
  EXPECT_TRUE(
      js(popup, "document.getElementById('hero-logo').src").toString().startsWith("data:image/png;base64,"));
}

// Known kinds get their own label; only a direct message shows the reply form.
TEST_F(PopupWindowHostTest, KindLabelsAndTheReplyFormOfADirectMessage) {
  const struct {
    const char* kind;
    const char* label;
  } cases[] = {{"DIRECT_MESSAGE", "Direct message"},
               {"RETAKE", "Retake requested"},
               {"PUBLISH_UPDATED", "Publish updated"},
               {"constructor", "Notification"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string label = "varneo-toast-" + std::to_string(++n);
    WebWindow* popup = show(notice("k" + std::to_string(n), c.kind), label);
    ASSERT_TRUE(popup) << c.kind;
    EXPECT_EQ(js(popup, "document.getElementById('kind').textContent").toString(), QString(c.label))
        << c.kind;
    EXPECT_EQ(js(popup, "getComputedStyle(document.getElementById('reply')).display").toString(),
              QString(std::string_view(c.kind) == "DIRECT_MESSAGE" ? "flex" : "none"))
        << c.kind;
    // Turning notifications off and on again closes the pop-up, so the next case starts with none
    // open.
    call_main("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":false}");
    call_main("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":true}");
    ASSERT_TRUE(closed(label));
  }
}

// The pointer pauses the close timer; on leaving it resumes with the time left, but at least one
// second.
TEST_F(PopupWindowHostTest, TimerPausesUnderThePointerAndResumesWithAtLeastOneSecond) {
  const struct {
    int enter_at;
    int closes_after_leaving;
  } cases[] = {{11500, 1000}, {4000, 8000}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string label = "varneo-toast-" + std::to_string(++n);
    WebWindow* popup = show(notice("t" + std::to_string(n)), label);
    // The pointer is only moved once the page's timer runs.
    ASSERT_TRUE(popup && timer_running(popup));
    js(popup, QString("__clock.advance(%1)").arg(c.enter_at));
    js(popup, "document.documentElement.dispatchEvent(new MouseEvent('mouseenter'))");
    // A minute of virtual time while the pointer is inside must not close the pop-up.
    js(popup, "__clock.advance(60000)");
    EXPECT_FALSE(closed(label, 500ms)) << "paused while the pointer is inside";
    js(popup, "document.documentElement.dispatchEvent(new MouseEvent('mouseleave'))");
    // One millisecond before the expected close, the pop-up is still open.
    js(popup, QString("__clock.advance(%1)").arg(c.closes_after_leaving - 1));
    EXPECT_FALSE(closed(label, 500ms));
    // The last millisecond closes it.
    js(popup, "__clock.advance(1)");
    EXPECT_TRUE(closed(label)) << c.enter_at;
  }
}

// Clicking Open closes the pop-up and sends the whole notice, avatar included, to the main page as
// the open event.
TEST_F(PopupWindowHostTest, OpenSendsTheNoticeToTheMainPageAndCloses) {
  auto n = notice("n1");
  n.avatarUrl = "http://kept.example/a.png";
  WebWindow* popup = show(n, "varneo-toast-1");
  ASSERT_TRUE(popup);
  js(popup, "document.getElementById('open').click()");
  ASSERT_TRUE(closed("varneo-toast-1"));
  ASSERT_TRUE(wait_until([&] { return !notifications_seen_->empty(); }));
  EXPECT_EQ(notifications_seen_->at(0).first, QStringLiteral("varneo:notification-open"));
  EXPECT_EQ(notifications_seen_->at(0).second.toStdString(), records::serialize_notice(n));
  // The main window is visible after the open.
  EXPECT_TRUE(main_->isVisible());
}

// A quick reply that fails shows a failure line and restores the button; once it can succeed, the
// reply is sent and the pop-up closes.
TEST_F(PopupWindowHostTest, QuickReplyAndItsFailureLine) {
  WebWindow* popup = show(notice("d1", "DIRECT_MESSAGE"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  // Blanks send nothing.
  js(popup,
     "document.getElementById('reply-input').value = '  '; document.getElementById('reply-send').click()");
  // Failure: the pop-up's user is no longer the configured one.
  state_.lock()->user_id = "u2";
  // The reply is sent while the state's user differs from the pop-up's, so the send fails.
  js(popup,
     "document.getElementById('reply-input').value = ' On it '; "
     "document.getElementById('reply-send').click()");
  ASSERT_TRUE(wait_until([&] {
    return js(popup, "document.getElementById('reply-status').textContent").toString() ==
           QStringLiteral("Could not send. Open Varneo and try again.");
  }));
  // After the failure the button reads Reply again and can be clicked.
  EXPECT_EQ(js(popup, "document.getElementById('reply-send').textContent").toString(),
            QStringLiteral("Reply"));
  EXPECT_FALSE(js(popup, "document.getElementById('reply-send').disabled").toBool());
  // The failed reply emitted no event.
  EXPECT_TRUE(notifications_seen_->empty());
  // Again, now that it can succeed.
  state_.lock()->user_id = "u1";
  // The input still holds ' On it '; this click succeeds.
  js(popup, "document.getElementById('reply-send').click()");
  ASSERT_TRUE(closed("varneo-toast-1"));
  ASSERT_TRUE(wait_until([&] { return !notifications_seen_->empty(); }));
  EXPECT_EQ(notifications_seen_->at(0).first, QStringLiteral("varneo:notification-quick-reply"));
  // The body is sent trimmed, "On it", alongside the notice.
  EXPECT_EQ(
      notifications_seen_->at(0).second.toStdString(),
      "{\"notice\":" + records::serialize_notice(notice("d1", "DIRECT_MESSAGE")) + ",\"body\":\"On it\"}");
}

// Escape closes the pop-up and sends nothing to the main page.
TEST_F(PopupWindowHostTest, EscapeCloses) {
  WebWindow* popup = show(notice("e1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  js(popup, "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
  EXPECT_TRUE(closed("varneo-toast-1"));
  EXPECT_TRUE(notifications_seen_->empty());
}

TEST_F(PopupWindowHostTest, PageNavigatesNowhereElseAndNeverReachesTheLoopbackHost) {
  CountingServer port80;
  // Port 80 is used by the control at the end; skipped where another program holds it.
  if (!port80.listen(80)) GTEST_SKIP() << "port 80 is not free here";
  // A reference, so later reads see the counter as the server's handler updates it.
  const int& connections = port80.connections;
  WebWindow* popup = show(notice("v1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  // Three navigations out of the pop-up page: all must be refused, leaving the page as it was.
  js(popup, "location.href = 'http://varneo-toast.localhost/'");
  js(popup, "location.href = 'varneo-toast://localhost/other'");
  js(popup, "location.href = 'https://www.pellmar.site/'");
  // The image goes last; its load or error event ends the wait.
  js(popup, R"(window.probe = 'pending';
               window.probeImage = new Image();
               probeImage.onerror = () => { window.probe = 'failed' };
               probeImage.onload = () => { window.probe = 'loaded' };
               probeImage.src = 'http://varneo-toast.localhost/probe.png')");
  ASSERT_TRUE(wait_until([&] { return js(popup, "window.probe").toString() != QStringLiteral("pending"); },
                         std::chrono::seconds(10)))
      << "the probe image's error event";
  // The image load must fail rather than load.
  EXPECT_EQ(js(popup, "window.probe").toString(), QStringLiteral("failed"));
  QCoreApplication::processEvents();  // a connection made meanwhile is counted
  // No connection reached the loopback port from the pop-up.
  EXPECT_EQ(connections, 0);
  EXPECT_EQ(popup->page()->url().toString(), QStringLiteral("varneo-toast://localhost/"));
  // The notice is still shown, so the page was neither replaced nor reloaded.
  EXPECT_EQ(js(popup, "document.getElementById('title').textContent").toString(),
            QStringLiteral("Shot 12 is yours"));
  // A window without these guards does reach a local program there.
  main_->load(QUrl(QStringLiteral("http://varneo-toast.localhost/")));
  EXPECT_TRUE(wait_until([&] { return connections > 0; }, std::chrono::seconds(10)));
}

// A pop-up closed from outside must leave the state's visible pop-ups and the host's list.
TEST_F(PopupWindowHostTest, WindowClosedByTheSystemFreesItsSlot) {
  WebWindow* popup = show(notice("s1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  popup->close();  // what the window manager's close does
  // Checked straight after close(), with no wait: the state is updated synchronously.
  EXPECT_TRUE(state_.lock()->visible_popups.empty());
  EXPECT_TRUE(closed("varneo-toast-1"));
}

// Reaching remote URLs from local content is switched on for the pop-up page alone, not on the
// shared profile and not for a window made later.
TEST_F(PopupWindowHostTest, OnlyPopupPagesMayReachRemoteAddresses) {
  constexpr auto kRemote = QWebEngineSettings::LocalContentCanAccessRemoteUrls;
  WebWindow* popup = show(notice("r1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->page()->settings()->testAttribute(kRemote));
  EXPECT_FALSE(main_->page()->settings()->testAttribute(kRemote));
  EXPECT_FALSE(profile_.settings()->testAttribute(kRemote)) << "shared with the main window";
  WebWindow later("later", profile_, dispatch(), config::page_api_scripts(), no_events_);
  EXPECT_FALSE(later.page()->settings()->testAttribute(kRemote));
}

// Under the page's content policy the inline style, script and data-URL image load, while every
// request to another host is refused.
TEST_F(PopupWindowHostTest, PopupPageLoadsItsOwnPartsAndNothingRemoteButHttpsImages) {
  CountingServer remote;
  ASSERT_TRUE(remote.listen());
  const int& connections = remote.connections;
  WebWindow* popup = show(notice("p1"), "varneo-toast-1");
  ASSERT_TRUE(popup);
  // The inline style and script and the data-URL icon load under the policy.
  EXPECT_EQ(js(popup, "getComputedStyle(document.querySelector('.toast')).borderTopLeftRadius").toString(),
            QStringLiteral("14px"));
  ASSERT_TRUE(wait_until([&] {
    // The data-URL image decoded with its natural width of 256.
    return js(popup, "document.getElementById('brand-logo').naturalWidth").toInt() == 256;
  })) << "the data-URL icon loaded";

  // The counting server's own origin, so any request the policy let through would be counted.
  const QString origin = QStringLiteral("127.0.0.1:%1").arg(remote.server.serverPort());
  // Seven kinds of request: image, XHR, fetch, stylesheet, script, frame and WebSocket.
  const QString probes[] = {
      "new Image().src = 'http://%1/a.png'",
      "var x = new XMLHttpRequest(); x.open('GET', 'https://%1/x'); x.send()",
      "fetch('https://%1/f').catch(function () {})",
      "var l = document.createElement('link'); l.rel = 'stylesheet'; l.href = 'https://%1/s.css'; "
      "document.head.appendChild(l)",
      "var s = document.createElement('script'); s.src = 'https://%1/s.js'; document.head.appendChild(s)",
      "var f = document.createElement('iframe'); f.src = 'https://%1/'; document.body.appendChild(f)",
      "new WebSocket('wss://%1/')",
  };
  // The listener is added before the probes, so every refusal is recorded.
  js(popup,
     "window.__refused = []; document.addEventListener('securitypolicyviolation', "
     "function (e) { window.__refused.push(e.effectiveDirective + ' ' + e.blockedURI); })");
  for (const QString& probe : probes) js(popup, probe.arg(origin));
  const bool all_refused = wait_until(
      [&] { return js(popup, "window.__refused.length").toInt() == static_cast<int>(std::size(probes)); });
  EXPECT_TRUE(all_refused) << "the page's policy refuses every probe; refused: "
                           << js(popup, "window.__refused.join(', ')").toString().toStdString();
  // No probe reached the server.
  EXPECT_EQ(connections, 0);
}

}  // namespace
}  // namespace varneo::app
