#include "app/page_bridge.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "app/gui_thread.h"
#include "common/text.h"
#include "config/access_rules.h"
#include "config/permission_sets.h"

namespace varneo::app {

PageBridge::PageBridge(std::string label, QWebEnginePage& page, Dispatch dispatch, QObject* parent)
    : QObject(parent), label_(std::move(label)), page_(page), dispatch_(std::move(dispatch)) {
  // Same-document navigations (history.pushState, a fragment) change the URL
  // without a load; a download, a 204 answer or a cancelled navigation start
  // a load that stops without committing, and the page stays as it was.
  connect(&page_, &QWebEnginePage::loadingChanged, this, &PageBridge::loading_changed);
  connect(&page_, &QWebEnginePage::urlChanged, this, [this] {
    if (navigating_) new_document();
  });
}

std::string PageBridge::current_url() const {
  return page_.url().toString(QUrl::FullyEncoded).toStdString();
}

bool PageBridge::page_admits(std::string_view key) const {
  return dispatch_.admits && dispatch_.admits(key, label_, current_url());
}

void PageBridge::new_document() {
  navigating_ = false;
  listeners_.clear();
  ++document_;
}

void PageBridge::loading_changed(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      navigating_ = true;
      break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A document (an error page included) committed at the URL already
      // shown, so the URL did not change.
      if (navigating_) new_document();
      break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      navigating_ = false;
      break;
  }
}

void PageBridge::listen(const std::string& event, std::int64_t listener_id) {
  listeners_[event].insert(listener_id);
}

void PageBridge::unlisten(const std::string& event, std::int64_t listener_id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(listener_id);
  if (it->second.empty()) listeners_.erase(it);
}

void PageBridge::deliver(const std::string& event, const std::string& payload_json) {
  if (!listeners_.contains(event) || !page_admits(config::kEventListen)) return;
  emit eventEmitted(QString::fromStdString(event), QString::fromStdString(payload_json));
}

void PageBridge::attach() {
  new_document();
}

void PageBridge::invoke(int call_id, const QString& command, const QString& payload, bool bytes) {
  const std::string key = command.toStdString();
  std::string url = current_url();
  // Refused before anything of the payload is read: a page that may not call
  // costs no more than the refusal.
  const bool admitted = dispatch_.admits && dispatch_.admits(key, label_, url);

  QPointer<PageBridge> self(this);
  commands::ReplyCallback reply = [self, call_id, key, admitted,
                                   document = document_](commands::Reply outcome) {
    const bool ok = outcome.has_value();
    QString text = QString::fromStdString(ok ? outcome->text : outcome.error());
    post_to_gui_thread([self, call_id, key, admitted, document, ok, text = std::move(text)] {
      if (!self || self->document_ != document) return;
      // An answer goes only to a page that may still make the call: the
      // document may be the same while its URL is not (a navigation whose
      // new document has not shown itself yet).
      if (admitted && !self->page_admits(key)) return;
      emit self->replied(call_id, ok, text);
    });
  };
  if (!admitted) return reply(fail(text::fill(config::kNotAllowedByAcl, {key})));

  commands::Invocation call{label_, std::move(url), key, {}};
  if (bytes) {
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return reply(fail("the page sent a bytes payload that is not Base64"));
    call.payload = commands::Payload::from_bytes(decoded.decoded.toStdString());
  } else {
    // Each UTF-16 unit is at least one byte of UTF-8: the limit holds before
    // the text is converted.
    if (static_cast<std::size_t>(payload.size()) > commands::Payload::kMaxBytes)
      return reply(fail(std::string(commands::kPayloadTooLarge)));
    auto parsed = commands::Payload::parse(payload.toStdString());
    if (!parsed) return reply(fail(parsed.error()));
    call.payload = std::move(*parsed);
  }
  dispatch_.invoke(std::move(call), std::move(reply));
}

}  // namespace varneo::app
