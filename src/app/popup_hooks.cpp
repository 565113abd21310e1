#include "app/popup_hooks.h"

#include "notifications/notification_state.h"
#include "notifications/popup_closing.h"
#include "notifications/toast_scheme_handler.h"

namespace varneo::app {
namespace {

// The notification pop-ups' state, registered at start-up, the resources of
// their scheme, and their closing when the main window goes.
class NotificationHooks : public PopupHooks {
 public:
  void register_state(commands::AppHandle& handle) override {
    notifications::register_notification_state(handle, state_);
  }
  void close_all_popups(commands::AppHandle& handle) override { notifications::close_all_popups(handle); }
  // The web engine takes only a content type here; the answer's other
  // header (Cache-Control) cannot be sent.
  std::optional<ToastResource> toast_resource(std::string_view path) override {
    notifications::ToastResponse response = notifications::toast_scheme_handler(path);
    return ToastResource{response.headers.front().second, std::move(response.body)};
  }

 private:
  notifications::NotificationState state_;
};

}  // namespace

std::unique_ptr<PopupHooks> make_popup_hooks() {
  return std::make_unique<NotificationHooks>();
}

}  // namespace varneo::app
