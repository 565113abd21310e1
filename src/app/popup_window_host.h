#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/page_bridge.h"
#include "app/web_window.h"
#include "config/page_api_scripts.h"
#include "notifications/window_host.h"

class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

namespace varneo::app {

class WindowRegistry;

// The pop-ups' windows in the Qt shell: frameless, top-most, translucent tool
// windows, each a web view with a bridge that knows its label, built hidden
// and shown without activation. Called from a worker, an operation is handed
// to the GUI thread and waited for; on the GUI thread it runs in place.
class PopupWindowHost : public QObject, public notifications::WindowHost, private WindowEvents {
  Q_OBJECT

 public:
  // `popup_scripts` run in every pop-up page before its own script (tests
  // put a clock there).
  PopupWindowHost(WindowRegistry& windows, QWebEngineProfile& profile, PageBridge::Dispatch dispatch,
                  std::vector<config::PageApiScript> page_api_scripts,
                  std::vector<QString> popup_scripts = {});
  ~PopupWindowHost() override;

  // A window of the shell that pop-ups ask about (the main window), known
  // by label until it is destroyed. GUI thread.
  void watch(WebWindow& window);
  // Destroys every pop-up at once and builds none from now on; before the
  // web profile goes. GUI thread.
  void shut_down();
  WebWindow* popup(const std::string& label) const;  // GUI thread

  bool window_exists(std::string_view label) override;
  Result<void> destroy_window(std::string_view label) override;
  Result<bool> is_focused(std::string_view label) override;
  Result<void> show(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> set_focus(std::string_view label) override;
  Result<void> show_inactive(std::string_view label) override;
  Result<std::optional<notifications::Monitor>> current_monitor(std::string_view label) override;
  Result<std::optional<notifications::Monitor>> primary_monitor() override;
  Result<void> build_popup(const notifications::PopupWindowSpec& layout) override;
  Result<void> emit_event(std::string_view event, std::string_view payload_json) override;
  void on_popup_closed(std::function<void(const std::string& label)> handler) override;

 private:
  bool close_requested(WebWindow& window) override;
  void destroyed(const std::string& label) override;
  template <class Job>
  auto on_gui(Job job) -> decltype(job());
  Result<void> with_window(std::string_view label, const std::function<void(WebWindow&)>& change);

  WindowRegistry& windows_;
  QWebEngineProfile& profile_;
  PageBridge::Dispatch dispatch_;
  std::vector<config::PageApiScript> page_api_scripts_;
  std::vector<QString> popup_scripts_;
  QWebEngineUrlRequestInterceptor* blocker_;

  std::mutex mutex_;  // guards labels_ and closed_
  std::set<std::string, std::less<>> labels_;
  std::function<void(const std::string&)> closed_;

  std::map<std::string, WebWindow*, std::less<>> popups_;  // GUI thread
  bool shut_down_ = false;                                 // GUI thread
};

}  // namespace varneo::app
