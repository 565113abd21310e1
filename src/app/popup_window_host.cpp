#include "app/popup_window_host.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <future>
#include <memory>

#include "app/gui_thread.h"
#include "app/window_registry.h"
#include "notifications/popup_window.h"
#include "notifications/toast_scheme_handler.h"

namespace varneo::app {
namespace {

constexpr std::string_view kWindowNotFound = "window not found";
constexpr std::string_view kApplicationClosing = "the application is closing";
constexpr std::string_view kLabelTaken = "a window with the same label already exists";

// "http://varneo-toast.localhost" is also how the web view names the pop-up
// scheme, but it is a real address on the loopback interface: a local
// program could serve a page there that the navigation filter and the access
// rules would take for the pop-up page. No request may reach that host.
class ToastHostBlocker : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (url.scheme() == QLatin1String(notifications::kToastScheme.data())) return;
    const QString host = url.host().toLower();
    if (host == QLatin1String("varneo-toast.localhost") ||
        host.endsWith(QLatin1String(".varneo-toast.localhost")))
      info.block(true);
  }
};

notifications::Monitor monitor_of(const QScreen& screen) {
  const QRect area = screen.availableGeometry();
  const double scale = screen.devicePixelRatio();
  return {static_cast<std::int32_t>(qRound(area.x() * scale)),
          static_cast<std::int32_t>(qRound(area.y() * scale)),
          static_cast<std::uint32_t>(qRound(area.width() * scale)),
          static_cast<std::uint32_t>(qRound(area.height() * scale)), scale};
}

QString qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

PopupWindowHost::PopupWindowHost(WindowRegistry& windows, QWebEngineProfile& profile,
                                 PageBridge::Dispatch dispatch,
                                 std::vector<config::PageApiScript> page_api_scripts,
                                 std::vector<QString> popup_scripts)
    : windows_(windows),
      profile_(profile),
      dispatch_(std::move(dispatch)),
      page_api_scripts_(std::move(page_api_scripts)),
      popup_scripts_(std::move(popup_scripts)),
      blocker_(new ToastHostBlocker(this)) {}

PopupWindowHost::~PopupWindowHost() {
  shut_down();
}

template <class Job>
auto PopupWindowHost::on_gui(Job job) -> decltype(job()) {
  using Answer = decltype(job());
  if (QThread::currentThread() == thread()) return job();
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  post_to_gui_thread([promise, job = std::move(job)]() mutable { promise->set_value(job()); });
  try {
    return answer.get();
  } catch (const std::future_error&) {  // the event loop is gone and dropped the job
    return fail(std::string(kApplicationClosing));
  }
}

void PopupWindowHost::watch(WebWindow& window) {
  const std::string label = window.label();
  {
    std::lock_guard lock(mutex_);
    labels_.insert(label);
  }
  connect(&window, &QObject::destroyed, this, [this, label] {
    std::lock_guard lock(mutex_);
    labels_.erase(label);
  });
}

void PopupWindowHost::shut_down() {
  shut_down_ = true;
  while (!popups_.empty()) delete popups_.begin()->second;  // destroyed() takes each out
}

WebWindow* PopupWindowHost::popup(const std::string& label) const {
  auto it = popups_.find(label);
  return it == popups_.end() ? nullptr : it->second;
}

bool PopupWindowHost::window_exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return labels_.contains(label);
}

Result<void> PopupWindowHost::destroy_window(std::string_view label) {
  // Only queued: the caller may be on a worker holding nothing the GUI
  // thread needs, or on the GUI thread inside the pop-up's own call.
  post_to_gui_thread([this, label = std::string(label)] {
    if (WebWindow* window = popup(label)) window->deleteLater();
  });
  return {};
}

Result<void> PopupWindowHost::with_window(std::string_view label,
                                          const std::function<void(WebWindow&)>& change) {
  return on_gui([&]() -> Result<void> {
    WebWindow* window = windows_.find(label);
    if (!window) return fail(std::string(kWindowNotFound));
    change(*window);
    return {};
  });
}

Result<bool> PopupWindowHost::is_focused(std::string_view label) {
  return on_gui([&]() -> Result<bool> {
    WebWindow* window = windows_.find(label);
    if (!window) return fail(std::string(kWindowNotFound));
    return window->isActiveWindow();
  });
}

Result<void> PopupWindowHost::show(std::string_view label) {
  return with_window(label, [](WebWindow& w) { w.show(); });
}

Result<void> PopupWindowHost::unminimize(std::string_view label) {
  return with_window(label, [](WebWindow& w) { w.setWindowState(w.windowState() & ~Qt::WindowMinimized); });
}

Result<void> PopupWindowHost::set_focus(std::string_view label) {
  return with_window(label, [](WebWindow& w) {
    w.raise();
    w.activateWindow();
  });
}

Result<void> PopupWindowHost::show_inactive(std::string_view label) {
  // Built with WA_ShowWithoutActivating: showing leaves the focus where it is.
  return with_window(label, [](WebWindow& w) { w.show(); });
}

Result<std::optional<notifications::Monitor>> PopupWindowHost::current_monitor(std::string_view label) {
  return on_gui([&]() -> Result<std::optional<notifications::Monitor>> {
    WebWindow* window = windows_.find(label);
    if (!window) return fail(std::string(kWindowNotFound));
    const QScreen* screen = window->screen();
    if (!screen) return std::optional<notifications::Monitor>();
    return monitor_of(*screen);
  });
}

Result<std::optional<notifications::Monitor>> PopupWindowHost::primary_monitor() {
  return on_gui([]() -> Result<std::optional<notifications::Monitor>> {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::optional<notifications::Monitor>();
    return monitor_of(*screen);
  });
}

Result<void> PopupWindowHost::build_popup(const notifications::PopupWindowSpec& layout) {
  return on_gui([&]() -> Result<void> {
    if (shut_down_) return fail(std::string(kApplicationClosing));
    if (popups_.contains(layout.label) || windows_.find(layout.label)) return fail(std::string(kLabelTaken));
    // Of the filter's two forms only the scheme's own can load here: the
    // other is the loopback host that the blocker refuses.
    auto* window = new WebWindow(
        layout.label, profile_, dispatch_, page_api_scripts_, *this, [](const std::string& url) {
          return notifications::popup_navigation_filter(url) && url == notifications::kPopupPageUrl;
        });
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(qstring(layout.title));
    window->page()->setBackgroundColor(Qt::transparent);
    window->page()->setUrlRequestInterceptor(blocker_);
    // A page of a local scheme reaches no remote address by default, which
    // refuses the sender's https avatar. Set on this page only: the profile's
    // settings would open the main window too. The page's own policy keeps
    // the remote loads to images.
    window->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    for (const QString& source : popup_scripts_) {
      QWebEngineScript script;
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(QWebEngineScript::MainWorld);
      script.setRunsOnSubFrames(false);
      script.setSourceCode(source);
      window->page()->scripts().insert(script);
    }
    window->setFixedSize(qRound(layout.width), qRound(layout.height));
    window->move(qRound(layout.x), qRound(layout.y));

    popups_[layout.label] = window;
    windows_.add(*window);
    {
      std::lock_guard lock(mutex_);
      labels_.insert(layout.label);
    }
    window->load(QUrl(qstring(layout.url)));
    return {};
  });
}

Result<void> PopupWindowHost::emit_event(std::string_view event, std::string_view payload_json) {
  return windows_.emit_all(event, payload_json);
}

void PopupWindowHost::on_popup_closed(std::function<void(const std::string& label)> handler) {
  std::lock_guard lock(mutex_);
  closed_ = std::move(handler);
}

bool PopupWindowHost::close_requested(WebWindow& window) {
  // The system closes a pop-up (the keyboard's close command): it gives up
  // its entry and slot now, not at its expiry.
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = closed_;
  }
  if (handler) handler(window.label());
  return false;
}

void PopupWindowHost::destroyed(const std::string& label) {
  popups_.erase(label);
  windows_.remove(label);
  std::lock_guard lock(mutex_);
  labels_.erase(label);
}

}  // namespace varneo::app
