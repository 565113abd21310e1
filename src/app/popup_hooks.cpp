#include "app/popup_hooks.h"

#include "notifications/notification_state.h"
#include "notifications/popup_closing.h"

namespace varneo::app {
namespace {

// The notification pop-ups' state, registered at start-up, and their closing
// when the main window goes.
class NotificationHooks : public PopupHooks {
 public:
  void register_state(commands::AppHandle& handle) override {
    notifications::register_notification_state(handle, state_);
  }
  void close_all_popups(commands::AppHandle& handle) override { notifications::close_all_popups(handle); }

 private:
  notifications::NotificationState state_;
};

}  // namespace

std::unique_ptr<PopupHooks> make_popup_hooks() {
  return std::make_unique<NotificationHooks>();
}

}  // namespace varneo::app
