#pragma once

#include <QWebEngineView>
#include <functional>
#include <string>
#include <vector>

#include "app/page_bridge.h"
#include "config/page_api_scripts.h"

class QWebEngineProfile;

namespace varneo::app {

class WebWindow;

// What a window tells the shell about itself (GUI thread).
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // The user asked to close it; true keeps it open.
  virtual bool close_requested(WebWindow& window) = 0;
  virtual void destroyed(const std::string& label) = 0;
};

// A top-level window made of one web view whose page has the page API and a
// bridge that knows the window's label.
class WebWindow : public QWebEngineView {
  Q_OBJECT

 public:
  // Whether the page may navigate to a URL (its full text); none admits all.
  using NavigationFilter = std::function<bool(const std::string& url)>;

  WebWindow(std::string label, QWebEngineProfile& profile, PageBridge::Dispatch dispatch,
            const std::vector<config::PageApiScript>& scripts, WindowEvents& events,
            NavigationFilter navigation_filter = {});
  ~WebWindow() override;

  const std::string& label() const { return label_; }
  PageBridge& bridge() { return *bridge_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // No zoom hot keys: the engine zooms on Ctrl+wheel in the render child.
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The host takes drops of files and links, so a drop never navigates the page.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;

 private:
  std::string label_;
  WindowEvents& events_;
  PageBridge* bridge_ = nullptr;
  bool host_drag_ = false;  // the drag in progress is the host's, not the page's
};

}  // namespace varneo::app
