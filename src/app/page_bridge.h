#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "commands/invoker.h"

class QWebEnginePage;
class QWebEngineLoadingInfo;

namespace varneo::app {

// The object that a window's page reaches through its web channel. It knows
// its window's label and reads the page's current URL when a call arrives, so
// every call reaches the access check with both. It also keeps which events
// the page listens to.
//
// What goes back to the page (answers, events) follows the page's committed
// document: it is delivered only while the page's current URL passes the
// access check, and a new main-frame document starts without the listeners
// and pending answers of the one before, whether or not its script attaches.
class PageBridge : public QObject {
  Q_OBJECT

 public:
  struct Dispatch {
    std::function<void(commands::Invocation, commands::ReplyCallback)> invoke;
    // The access check (command key, window label, page URL), as the invoker
    // makes it.
    std::function<bool(std::string_view, std::string_view, std::string_view)> admits;
  };

  PageBridge(std::string label, QWebEnginePage& page, Dispatch dispatch, QObject* parent = nullptr);

  const std::string& label() const { return label_; }

  // The page's listeners, kept by event name and the page's listener id.
  void listen(const std::string& event, std::int64_t listener_id);
  void unlisten(const std::string& event, std::int64_t listener_id);
  // Hands an event to the page when it listens to it (GUI thread).
  void deliver(const std::string& event, const std::string& payload_json);

  // From the page: one command call. The answer comes back as replied().
  Q_INVOKABLE void invoke(int call_id, const QString& command, const QString& payload, bool bytes);
  // From the page: a new document took the channel over (call ids start
  // again in every document).
  Q_INVOKABLE void attach();

 signals:
  void replied(int call_id, bool ok, const QString& text);
  void eventEmitted(const QString& event, const QString& payload);

 private:
  std::string current_url() const;
  bool page_admits(std::string_view key) const;
  void new_document();
  void loading_changed(const QWebEngineLoadingInfo& info);

  std::string label_;
  QWebEnginePage& page_;
  Dispatch dispatch_;
  std::map<std::string, std::set<std::int64_t>, std::less<>> listeners_;
  std::uint64_t document_ = 0;
  // A main-frame load that may commit a new document has started and neither
  // its document nor its end has been seen yet.
  bool navigating_ = false;
};

}  // namespace varneo::app
