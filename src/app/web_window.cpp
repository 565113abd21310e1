#include "app/web_window.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include "app/page_api.h"

namespace varneo::app {
namespace {

// A refused navigation does not take place; the page stays where it is.
class FilteredPage : public QWebEnginePage {
 public:
  FilteredPage(QWebEngineProfile& profile, QObject* parent, WebWindow::NavigationFilter filter)
      : QWebEnginePage(&profile, parent), filter_(std::move(filter)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return filter_(url.toString(QUrl::FullyEncoded).toStdString());
  }

 private:
  WebWindow::NavigationFilter filter_;
};

}  // namespace

WebWindow::WebWindow(std::string label, QWebEngineProfile& profile, PageBridge::Dispatch dispatch,
                     const std::vector<config::PageApiScript>& scripts, WindowEvents& events,
                     NavigationFilter navigation_filter)
    : label_(std::move(label)), events_(events) {
  setObjectName(QString::fromStdString(label_));
  QWebEnginePage* page = navigation_filter ? new FilteredPage(profile, this, std::move(navigation_filter))
                                           : new QWebEnginePage(&profile, this);
  page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  bridge_ = new PageBridge(label_, *page, std::move(dispatch), page);
  install_page_api(*page, *bridge_, scripts);
  setPage(page);
}

WebWindow::~WebWindow() {
  events_.destroyed(label_);
}

void WebWindow::closeEvent(QCloseEvent* event) {
  if (events_.close_requested(*this))
    event->ignore();
  else
    QWebEngineView::closeEvent(event);
}

void WebWindow::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
  QWebEngineView::childEvent(event);
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier))
    return true;
  return QWebEngineView::eventFilter(watched, event);
}

void WebWindow::dragEnterEvent(QDragEnterEvent* event) {
  host_drag_ = event->mimeData()->hasUrls();
  if (host_drag_) return event->acceptProposedAction();
  QWebEngineView::dragEnterEvent(event);
}

void WebWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (host_drag_) return event->acceptProposedAction();
  QWebEngineView::dragMoveEvent(event);
}

void WebWindow::dropEvent(QDropEvent* event) {
  if (!host_drag_) return QWebEngineView::dropEvent(event);
  host_drag_ = false;
  event->acceptProposedAction();
}

void WebWindow::dragLeaveEvent(QDragLeaveEvent* event) {
  if (!host_drag_) return QWebEngineView::dragLeaveEvent(event);
  host_drag_ = false;
  event->accept();
}

}  // namespace varneo::app
