// The page bridge with a real web engine page: calls reach the dispatcher with
// the window's label and the page's URL, answers and errors come back to the
// page unchanged (also from other threads), events reach only the pages that
// listen to them.
#include "app/page_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWheelEvent>
#include <memory>
#include <mutex>
#include <thread>

#include "app/web_window.h"
#include "app/window_registry.h"
#include "commands/command.h"
#include "config/page_api_scripts.h"
#include "config/permission_sets.h"
#include "json/writer.h"
#include "local_web_server.h"
#include "qt_test_app.h"

namespace varneo::app {
namespace {

using testing::run_js;
using testing::wait_until;

// Every test page is loaded with this address as its base URL, so both the default admits_ prefix
// and the URL checks in the first test depend on it; changing one means changing the others.
const QUrl kPageUrl(QStringLiteral("https://www.pellmar.site/desktop-start"));

// Answers every close request with false and ignores destruction, so the tests end a window's life
// only by dropping it from windows_.
class NoWindowEvents : public WindowEvents {
 public:
  bool close_requested(WebWindow&) override { return false; }
  void destroyed(const std::string&) override {}
};

// One record per call that reached the fixture's invoke lambda, copied under mutex_, so a test can
// check which window and address a call carried and how its payload arrived.
struct Seen {
  std::string label;
  std::string url;
  std::string command;
  std::string payload;  // compact JSON, or "bytes:" and the bytes
};

// A window on a page of our own at the start page's address. Its calls go to
// `answer` (a stand-in for the invoker), except the page API's event
// operations, which the registry answers as in the program.
class BridgeTest : public ::testing::Test {
 protected:
  using Answer = std::function<void(const commands::Invocation&, commands::ReplyCallback)>;

  // A fresh profile for each test; every WebWindow borrows *profile_ by reference, so the profile
  // must outlive them.
  void SetUp() override { profile_ = std::make_unique<QWebEngineProfile>(); }
  // Windows go first because each was built on *profile_; resetting the profile first would leave
  // live pages on a destroyed profile.
  void TearDown() override {
    windows_.clear();
    profile_.reset();
  }

  // Builds a window whose calls are recorded and then routed, registers it, loads a page that runs
  // body_script after window.results is set up, and returns only once the load has finished.
  WebWindow& open(const std::string& label, const QString& body_script) {
    auto invoke = [this](commands::Invocation call, commands::ReplyCallback reply) {
      {
        // The same lock seen() takes, so a test reading seen_ never sees a half-written record.
        std::lock_guard lock(mutex_);
        std::string payload;
        // A Uint8Array argument arrives as bytes; prefixing it keeps it apart from JSON text, e.g.
        // [0, 1, 255] becomes 6 prefix bytes plus 3 raw ones.
        if (call.payload.is_bytes())
          payload = "bytes:" + call.payload.bytes();
        else
          json::write_compact(payload, *call.payload.json());
        // Recorded before routing, so calls the registry answers also appear in seen_.
        seen_.push_back({call.window_label, call.url, call.command, payload});
      }
      // Calls the registry claims are answered there and never reach answer_; only the rest go to
      // the test's handler.
      if (registry_.handle_framework_command(call, reply)) return;
      answer_(call, std::move(reply));
    };
    // The check reads admits_ through this each time it runs, so a test that reassigns admits_
    // before calling open changes what the bridge admits.
    PageBridge::Dispatch dispatch{invoke, [this](std::string_view key, std::string_view label,
                                                 std::string_view url) { return admits_(key, label, url); }};
    auto window =
        std::make_unique<WebWindow>(label, *profile_, dispatch, config::page_api_scripts(), events_);
    // Registered before loading, so emit_to with this label finds the window as soon as its page
    // listens.
    registry_.add(*window);
    bool loaded = false;
    // Connected before setHtml so a load that finishes quickly is still seen.
    const auto loaded_connection =
        QObject::connect(window->page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    // window.results exists before the test's script runs, so record() and listeners can push at
    // once; kPageUrl makes the document's URL the start page's address.
    window->setHtml(QStringLiteral("<!doctype html><body><script>window.results = [];\n%1\n</script></body>")
                        .arg(body_script),
                    kPageUrl);
    // EXPECT rather than ASSERT because the function must still return a window; a failed load
    // shows up as a test failure.
    EXPECT_TRUE(wait_until([&] { return loaded; }));
    // The lambda holds the local loaded by reference; leaving it connected would let a later load
    // write to a dead stack slot.
    QObject::disconnect(loaded_connection);
    windows_.push_back(std::move(window));
    // The unique_ptr keeps the window's address fixed, so the reference stays valid when windows_
    // grows.
    return *windows_.back();
  }

  // A window whose page is loaded from a real address.
  WebWindow& open_url(const std::string& label, const QUrl& url) {
    // An empty page first, so the window and its bridge exist before the real address is loaded.
    WebWindow& window = open(label, QString());
    navigate(window, url);
    return window;
  }
  // Loads the address in the page (as a link would) and waits for the load.
  bool navigate(WebWindow& window, const QUrl& url) {
    bool loaded = false;
    // Connected before the script runs so the navigation's loadFinished cannot be missed.
    auto c =
        QObject::connect(window.page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    // Setting location.href from the page navigates as a link would, rather than through the page
    // object's load().
    run_js(*window.page(), QStringLiteral("location.href = %1").arg(js_text(url.toString())));
    // loadFinished alone could belong to another load; requiring the page URL to equal the target
    // ties the wait to this navigation.
    const bool ok = wait_until([&] { return loaded && window.page()->url() == url; });
    QObject::disconnect(c);
    return ok;
  }
  // Adds single quotes and nothing else, so the text must hold no quote or backslash.
  static QString js_text(const QString& s) { return QStringLiteral("'") + s + QStringLiteral("'"); }

  QVariant results(WebWindow& window) { return run_js(*window.page(), QStringLiteral("window.results")); }
  // Waits for at least count entries, so extra entries never make it fail; exact sizes are checked
  // by the caller.
  bool wait_for_results(WebWindow& window, int count) {
    return wait_until([&] { return results(window).toList().size() >= count; });
  }

  // Returns a copy taken under the lock, so the caller can read it while new calls are being
  // recorded.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Default handler: every call that reaches it is answered with JSON null.
  Answer answer_ = [](const commands::Invocation&, commands::ReplyCallback reply) {
    reply(commands::json_null());
  };
  // Every window on the start page's origin, as "main" is in the program.
  std::function<bool(std::string_view, std::string_view, std::string_view)> admits_ =
      [](std::string_view, std::string_view, std::string_view url) {
        // Looks only at the URL prefix and ignores the key and label; kPageUrl and every address
        // under the same origin pass.
        return url.starts_with("https://www.pellmar.site/");
      };
  NoWindowEvents events_;
  // Declared before windows_, so it is destroyed after every window that was added to it.
  WindowRegistry registry_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// The page's script pushes what it got into window.results.
const QString kRecord = QStringLiteral(R"(
  function record(p) {
    p.then(v => results.push({ ok: true, v: v }), e => results.push({ ok: false, e: e }));
  })");

// The three calls are made while the page script first runs; each must get its own answer, and
// seen_ must show them in the order made.
TEST_F(BridgeTest, CallsMadeBeforeTheChannelIsReadyAreAnsweredInOrder) {
  // JSON for one command and an error for the others; the error text has a line break and
  // non-ASCII characters to show it reaches the page unchanged.
  answer_ = [](const commands::Invocation& call, commands::ReplyCallback reply) {
    if (call.command == "desktop_environment")
      reply(commands::JsonText{R"({"desktop":true,"platform":"linux"})"});
    else
      reply(fail("Identifiant de Task invalide.\nligne 2 « é »"));
  };
  // A call without arguments, an object with an empty string, a number above 32 bits (2^32) and a
  // fraction, and raw bytes including 0 and 255.
  WebWindow& window = open("main", kRecord + QStringLiteral(R"(
    record(varneoDesktop.invoke('desktop_environment'));
    record(varneoDesktop.invoke('unlink_task_file', { taskId: '', n: 4294967296, f: 1.5 }));
    record(varneoDesktop.invoke('list_desktop_accounts', new Uint8Array([0, 1, 255])));
  )"));
  // Replies settle promises asynchronously, so wait for all three before reading.
  ASSERT_TRUE(wait_for_results(window, 3));

  const QVariantList r = results(window).toList();
  EXPECT_EQ(r[0].toMap()["v"].toMap()["platform"].toString(), "linux");
  // The whole string is compared, so any re-encoding of the line break or the UTF-8 characters
  // would fail here.
  EXPECT_EQ(r[1].toMap()["e"].toString(), QString::fromUtf8("Identifiant de Task invalide.\nligne 2 « é »"));
  const auto calls = seen();
  // Exactly three: no call was dropped or sent twice.
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.label, "main");
    EXPECT_EQ(c.url, "https://www.pellmar.site/desktop-start");
  }
  EXPECT_EQ(calls[0].command, "desktop_environment");
  // A call without arguments reaches the dispatcher as an empty object, not as null.
  EXPECT_EQ(calls[0].payload, "{}");
  EXPECT_EQ(calls[1].payload, R"({"f":1.5,"n":4294967296,"taskId":""})");  // keys sorted by the writer
  // Nine bytes: 6 for "bytes:" and 3 raw; the explicit length keeps the embedded zero.
  EXPECT_EQ(calls[2].payload, std::string("bytes:\x00\x01\xff", 9));
}

// Each reply is sent from its own thread after a delay, so every answer reaches the page after
// invoke has returned and from a thread other than the page's.
TEST_F(BridgeTest, AnswersFromOtherThreadsReachThePage) {
  std::vector<std::thread> workers;
  answer_ = [&workers](const commands::Invocation& call, commands::ReplyCallback reply) {
    // "ok" only if n arrived as an integer, so the check also covers the number type of all 20
    // payloads.
    const std::string n = call.payload.json()->find("n")->is_integer() ? "ok" : "?";
    // The reply is moved into the worker, so it is called exactly once, from that thread.
    workers.emplace_back([reply = std::move(reply), n] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply(commands::JsonText{"\"" + n + "\""});
    });
  };
  WebWindow& window = open("main", kRecord + QStringLiteral(R"(
    for (let i = 0; i < 20; ++i) record(varneoDesktop.invoke('upload_task_file_resumable', { n: i }));
  )"));
  // The 20 results are waited for before joining, so the page handles replies while workers are
  // still finishing.
  ASSERT_TRUE(wait_for_results(window, 20));
  // Joined before workers goes out of scope; destroying a joinable std::thread ends the program.
  for (auto& w : workers) w.join();
  for (const QVariant& v : results(window).toList()) EXPECT_EQ(v.toMap()["v"].toString(), "ok");
}

// Both windows listen to the same event; each emit must reach only the named window, or both for
// emit_all.
TEST_F(BridgeTest, EventsReachOnlyTheListenersOfTheTargetWindow) {
  const QString listener = QStringLiteral(R"(
    window.unlistenOpen = null;
    varneoDesktop.listen('varneo:notification-open', e => results.push(e)).then(u => {
      window.unlistenOpen = u;
      results.push('listening');
    });
  )");
  // Each page pushes 'listening' once its listen call resolves, so results[0] is that marker and
  // events start at index 1.
  WebWindow& main = open("main", listener);
  WebWindow& other = open("other", listener);
  ASSERT_TRUE(wait_for_results(main, 1));
  ASSERT_TRUE(wait_for_results(other, 1));

  // From a worker thread, as the pop-ups and uploads do.
  std::thread([this] {
    // From a worker thread; main listens to this event, so it arrives as entry 1.
    ASSERT_TRUE(registry_.emit_to("main", "varneo:notification-open", R"({"id":"n1","n":[1,2]})"));
    // main does not listen to this event; emit_to still returns true, but nothing reaches the
    // page.
    ASSERT_TRUE(registry_.emit_to("main", "varneo:notification-quick-reply", R"({"id":"n2"})"));
    // An unknown label also gives true, so true here does not mean the event was delivered.
    ASSERT_TRUE(registry_.emit_to("nowhere", "varneo:notification-open", R"({"id":"n3"})"));
  }).join();
  ASSERT_TRUE(wait_for_results(main, 2));
  // emit_all sends to both windows, giving main its 3rd entry and other its 2nd.
  ASSERT_TRUE(registry_.emit_all("varneo:notification-open", R"({"id":"all"})"));
  ASSERT_TRUE(wait_for_results(main, 3));
  ASSERT_TRUE(wait_for_results(other, 2));

  const QVariantList m = results(main).toList();
  // Exactly three, which proves the quick-reply event and the one sent to "nowhere" never arrived.
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[1].toMap()["event"].toString(), "varneo:notification-open");
  EXPECT_EQ(m[1].toMap()["payload"].toMap()["id"].toString(), "n1");
  // The array in the payload arrives as an array of two, not as text.
  EXPECT_EQ(m[1].toMap()["payload"].toMap()["n"].toList().size(), 2);
  EXPECT_EQ(m[2].toMap()["payload"].toMap()["id"].toString(), "all");
  const QVariantList o = results(other).toList();
  ASSERT_EQ(o.size(), 2);
  EXPECT_EQ(o[1].toMap()["payload"].toMap()["id"].toString(), "all");

  // After unlisten nothing more arrives.
  run_js(*main.page(), QStringLiteral("window.unlistenOpen().then(() => results.push('unlistened'))"));
  // Four: the three earlier entries plus 'unlistened', pushed once the unlisten promise resolved.
  ASSERT_TRUE(wait_for_results(main, 4));
  ASSERT_TRUE(registry_.emit_to("main", "varneo:notification-open", R"({"id":"late"})"));
  // Sent to other as a marker: once other has its 3rd entry, main's late event has had time to
  // arrive.
  ASSERT_TRUE(registry_.emit_to("other", "varneo:notification-open", R"({"id":"late"})"));
  ASSERT_TRUE(wait_for_results(other, 3));
  // Still four, so the late event was not delivered to main after unlisten.
  EXPECT_EQ(results(main).toList().size(), 4);
}

// A new document at the same address in the same window must not receive events the old document
// listened to.
TEST_F(BridgeTest, ANewDocumentStartsWithoutTheOldOnesListeners) {
  WebWindow& main =
      open("main", QStringLiteral("varneoDesktop.listen('varneo:notification-open', e => results.push(e))"
                                  ".then(() => results.push('listening'));"));
  ASSERT_TRUE(wait_for_results(main, 1));
  bool loaded = false;
  const auto loaded_connection =
      QObject::connect(main.page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
  // The new document resets window.results and does not listen; its call 'x' gets the default null
  // answer, and 'ready' shows its channel is up.
  main.setHtml(QStringLiteral("<script>window.results = []; varneoDesktop.invoke('x').then(() => "
                              "results.push('ready'))</script>"),
               kPageUrl);
  const bool reloaded = wait_until([&] { return loaded; });
  QObject::disconnect(loaded_connection);
  ASSERT_TRUE(reloaded);
  // One entry, 'ready', before the event is sent.
  ASSERT_TRUE(wait_for_results(main, 1));
  ASSERT_TRUE(registry_.emit_to("main", "varneo:notification-open", "{}"));
  // Give a wrongly delivered event time to arrive.
  wait_until([] { return false; }, std::chrono::milliseconds(300));
  // Exactly ['ready']; an event left over from the old document's listener would add a second
  // entry.
  EXPECT_EQ(results(main).toList(), QVariantList{QStringLiteral("ready")});
}

TEST_F(BridgeTest, ALateAnswerToTheOldDocumentDoesNotSettleTheNewOnesCall) {
  // Both documents' first call has the id 1; the old one's answer comes last.
  std::vector<commands::ReplyCallback> held;
  // No call is answered until the test calls the held replies, so both documents' first calls stay
  // open together.
  answer_ = [&held](const commands::Invocation&, commands::ReplyCallback reply) {
    held.push_back(std::move(reply));
  };
  WebWindow& main =
      open("main", kRecord + QStringLiteral("record(varneoDesktop.invoke('upload_task_file_resumable'));"));
  // The old document's call is held before the page is replaced.
  ASSERT_TRUE(wait_until([&] { return held.size() == 1; }));

  bool loaded = false;
  const auto loaded_connection =
      QObject::connect(main.page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
  main.setHtml(QStringLiteral("<script>window.results = [];\n%1\n"
                              "record(varneoDesktop.invoke('discover_project_drive_root'));</script>")
                   .arg(kRecord),
               kPageUrl);
  // Waits for the new load and for its own call, so held[1] belongs to the new document.
  ASSERT_TRUE(wait_until([&] { return loaded && held.size() == 2; }));
  QObject::disconnect(loaded_connection);

  // Answered after the new document has a call with the same id; it must not settle that call.
  held[0](commands::JsonText{R"("old document")"});
  wait_until([] { return false; }, std::chrono::milliseconds(200));
  // Still empty after 200 ms, so the old answer was not delivered to the new document.
  EXPECT_EQ(results(main).toList(), QVariantList{});
  held[1](commands::JsonText{R"("new document")"});
  ASSERT_TRUE(wait_for_results(main, 1));
  // The new document's own answer settles its call with its own value.
  EXPECT_EQ(results(main).toList()[0].toMap()["v"].toString(), "new document");
}

// Three Ctrl+wheel notches sent to the view must leave the page zoom at 1.0.
TEST_F(BridgeTest, CtrlWheelDoesNotZoomThePage) {
  WebWindow& main = open("main", QString());
  main.resize(800, 600);
  main.show();
  // Wheel events are sent to the focus proxy, so wait for the shown window to have one.
  ASSERT_TRUE(wait_until([&] { return main.focusProxy() != nullptr; }));
  for (int i = 0; i < 3; ++i) {
    // 120 is one notch of angle delta; with Ctrl held, each would normally be a zoom step.
    QWheelEvent wheel(QPointF(100, 100), main.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(main.focusProxy(), &wheel);
  }
  // Time for any zoom change to be applied before reading the factor.
  wait_until([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(main.page()->zoomFactor(), 1.0);
}

TEST_F(BridgeTest, ADroppedFileNeitherNavigatesNorReachesThePage) {
  // Capturing listeners on document record any drag event that reaches the page.
  WebWindow& main = open("main", QStringLiteral(R"(
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.addEventListener(type, e => results.push(e.type), true);
  )"));
  main.resize(800, 600);
  main.show();
  QMimeData data;
  // A local file URL, the kind a file manager drops.
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/scene.blend"))});
  const QPointF at(200, 200);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&main, &enter);
  // The window itself accepts the drag, so the drop is handled by the window rather than passed to
  // the page.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&main, &drop);
  wait_until([] { return false; }, std::chrono::milliseconds(500));
  // The page still shows the start address, so the drop did not navigate to the file.
  EXPECT_EQ(main.page()->url(), kPageUrl);
  // No drag event reached the page script either.
  EXPECT_EQ(results(main).toList(), QVariantList{});
}

// The page calls deleteLater on the bridge through its own channel; the bridge must still exist
// afterwards.
TEST_F(BridgeTest, ThePageCannotDeleteTheBridge) {
  // A page may open its own channel on the transport and call every public
  // slot of the bridge, deleteLater included.
  WebWindow& main = open("main", QStringLiteral(R"(
    new QWebChannel(qt.webChannelTransport, ch => {
      ch.objects.varneoBridge.deleteLater();
      ch.objects.varneoBridge.invoke(1, 'desktop_environment', '{}', false);
    });
  )"));
  // QPointer becomes null if the bridge object is destroyed, so the later check detects a
  // deletion.
  QPointer<PageBridge> bridge(&main.bridge());
  // Waits for the invoke sent after deleteLater to be recorded, then 200 ms more so a deferred
  // deletion would have run.
  ASSERT_TRUE(wait_until([this] { return !seen().empty(); }));
  wait_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(bridge);
}

// Pages served for real, for navigations: an admitted page that listens and
// has a call waiting, and a page that swallows the page API's connect (it
// drops what the page API sends, attach() included, and keeps what arrives).
class NavigationTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // Only the server's own origin with a trailing slash; the check below compares the URL prefix.
    const std::string admitted = server_.origin().toStdString() + "/";
    admits_ = [admitted](std::string_view, std::string_view, std::string_view url) {
      return url.starts_with(admitted);
    };
    // Every call is held, so the admitted page's call stays open while it navigates away.
    answer_ = [this](const commands::Invocation&, commands::ReplyCallback reply) {
      held_.push_back(std::move(reply));
    };
    // The admitted page listens to the notification event and makes one call, reporting the answer
    // or error and each event in results.
    server_.set(QStringLiteral("/a"), {200,
                                       "text/html; charset=utf-8",
                                       R"(<!doctype html><script>
      window.results = [];
      varneoDesktop.listen('varneo:notification-open', e => results.push('event ' + e.payload.id))
        .then(() => results.push('listening'));
      varneoDesktop.invoke('upload_task_file_resumable')
        .then(v => results.push('answer ' + v), e => results.push('error ' + e));
    </script>)",
                                       {}});
    // Replaces the transport's send with a no-op and stores every message it receives, so anything
    // the bridge sends after the navigation shows up in captured.
    server_.set(QStringLiteral("/swallow"), {200,
                                             "text/html; charset=utf-8",
                                             R"(<!doctype html><script>
      window.captured = [];
      const transport = qt.webChannelTransport;
      transport.send = function () {};
      transport.onmessage = function (m) { captured.push(String(m.data)); };
    </script>)",
                                             {}});
    // An attachment response is a download, so the page stays where it is.
    server_.set(QStringLiteral("/download"), {200, "application/octet-stream", "bytes",
                                              "Content-Disposition: attachment; filename=x.bin\r\n"});
    // 204 with no body: the navigation stops and the page stays.
    server_.set(QStringLiteral("/empty"), {204, {}, {}, {}});
  }

  // The admitted page, listening, with its call held.
  WebWindow& open_admitted() {
    // Returns once the call is held and the listen has resolved, so both the answer and the event
    // have a target in this document.
    WebWindow& window = open_url("main", QUrl(server_.origin() + QStringLiteral("/a")));
    EXPECT_TRUE(
        wait_until([&] { return held_.size() == 1 && results(window).toList().contains("listening"); }));
    return window;
  }

  // Answers the held call and sends the event, then gives a wrong delivery
  // time to arrive.
  void answer_and_emit() {
    ASSERT_EQ(held_.size(), 1u);
    // Answers the one call held from the admitted page.
    held_[0](commands::JsonText{R"("held-answer")"});
    // Sent to every window, so whatever the navigated page receives is the old document's event.
    ASSERT_TRUE(registry_.emit_all("varneo:notification-open", R"({"id":"secret-event"})"));
    // The wait has no success condition; it just lets any wrongly sent message arrive.
    wait_until([] { return false; }, std::chrono::milliseconds(400));
  }

  QString captured(WebWindow& window) {
    // Joins the captured messages with line breaks so a substring check covers them all.
    return run_js(*window.page(), QStringLiteral("window.captured.join('\\n')")).toString();
  }

  testing::LocalWebServer server_;
  std::vector<commands::ReplyCallback> held_;
};

// After navigating to the swallowing page, neither the held answer nor the event may appear in
// what that page captured.
TEST_F(NavigationTest, ANavigatedPageThatSwallowsTheConnectGetsNothingOfTheOldOne) {
  // On another origin, and on the admitted one: the answer to the old
  // document's call and the events it listened to stay with the old document.
  for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
    SCOPED_TRACE(host.toStdString());
    // open_admitted expects exactly one held call, so calls held in the previous loop pass are
    // cleared.
    held_.clear();
    WebWindow& window = open_admitted();
    // The swallowing page is served from the chosen host; the comment above names one host as
    // another origin and the other as the admitted one.
    ASSERT_TRUE(navigate(window, QUrl(server_.origin(host) + QStringLiteral("/swallow"))));
    answer_and_emit();
    const QString got = captured(window);
    // The captured text is printed on failure to show what did arrive.
    EXPECT_FALSE(got.contains(QStringLiteral("held-answer"))) << got.toStdString();
    EXPECT_FALSE(got.contains(QStringLiteral("secret-event"))) << got.toStdString();
  }
}

// A download, a 204 and a same-document URL change must not detach the admitted page: it must
// still get its answer and its event.
TEST_F(NavigationTest, ADownloadAnEmptyAnswerOrAFragmentKeepsTheAdmittedPage) {
  WebWindow& window = open_admitted();
  // Each load that ends without a new document reports LoadStoppedStatus; the count tells the two
  // navigations apart.
  int stopped = 0;
  QObject::connect(window.page(), &QWebEnginePage::loadingChanged,
                   [&stopped](const QWebEngineLoadingInfo& i) {
                     if (i.status() == QWebEngineLoadingInfo::LoadStoppedStatus) ++stopped;
                   });
  run_js(*window.page(), QStringLiteral("location.href = '/download'"));
  // The download stops the load and the page keeps its document.
  ASSERT_TRUE(wait_until([&] { return stopped == 1; }));
  run_js(*window.page(), QStringLiteral("location.href = '/empty'"));
  ASSERT_TRUE(wait_until([&] { return stopped == 2; }));
  // pushState and a hash change alter the URL without loading a new document.
  run_js(*window.page(), QStringLiteral("history.pushState({}, '', '/a/pushed'); location.hash = 'h'"));
  ASSERT_TRUE(wait_until([&] { return window.page()->url().path() == QStringLiteral("/a/pushed"); }));

  answer_and_emit();
  const QVariantList got = results(window).toList();
  // The held answer still reaches the page after all three.
  EXPECT_TRUE(got.contains(QStringLiteral("answer held-answer"))) << got.size();
  EXPECT_TRUE(got.contains(QStringLiteral("event secret-event"))) << got.size();
  // The server did serve both paths, so the page really made those requests.
  EXPECT_TRUE(server_.served().contains(QStringLiteral("/download")));
  EXPECT_TRUE(server_.served().contains(QStringLiteral("/empty")));
}

// A page that may not call is refused before its arguments are read: the
// answer is the refusal, never what the arguments would have given.
TEST_F(BridgeTest, ARefusedCallIsAnsweredBeforeItsArgumentsAreRead) {
  // Every access check fails for this test.
  admits_ = [](std::string_view, std::string_view, std::string_view) { return false; };
  // The page opens its own channel and calls the bridge's invoke directly with payloads that
  // cannot be parsed, so a parse error would show if the arguments were read first.
  WebWindow& window = open("main", QStringLiteral(R"(
    new QWebChannel(qt.webChannelTransport, ch => {
      const b = ch.objects.varneoBridge;
      b.replied.connect((id, ok, text) => results.push(id + ' ' + ok + ' ' + text));
      b.invoke(1, 'desktop_environment', '[[[', false);
      b.invoke(2, 'list_desktop_accounts', '!', true);
    });
  )"));
  ASSERT_TRUE(wait_for_results(window, 2));
  QVariantList got = results(window).toList();
  // The two replies may arrive in either order, so they are sorted before comparing.
  std::sort(got.begin(), got.end(),
            [](const QVariant& a, const QVariant& b) { return a.toString() < b.toString(); });
  EXPECT_EQ(got, (QVariantList{QStringLiteral("1 false Command desktop_environment not allowed by ACL"),
                               QStringLiteral("2 false Command list_desktop_accounts not allowed by ACL")}));
  // Refused calls never reached the dispatcher's invoke lambda.
  EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace varneo::app
