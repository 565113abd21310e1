/*
 * Implements the state lock's guard, which poisons the state when an exception unwinds past a
 * holder, along with the lookup and registration of the state in the application handle.
 */
#include "notifications/notification_state.h"

#include <exception>
#include <stdexcept>

#include "commands/app_handle.h"
#include "notifications/popup_closing.h"
#include "notifications/window_host.h"

namespace varneo::notifications {

PopupEntry clone_popup_entry(const PopupEntry& entry) {
  return PopupEntry{entry.label, entry.notice, entry.slot};
}

// Records how many exceptions are already in flight, so a guard built during unwinding poisons
// only for a new exception.
NotificationState::Guard::Guard(NotificationState& owner)
    : owner_(&owner), lock_(owner.mutex_), unwinding_at_start_(std::uncaught_exceptions()) {}

NotificationState::Guard::Guard(Guard&& other) noexcept
    : owner_(other.owner_), lock_(std::move(other.lock_)), unwinding_at_start_(other.unwinding_at_start_) {}

NotificationState::Guard::~Guard() {
  // This runs before lock_ is destroyed, so the mark is set while the mutex is still held; a
  // moved-from or released guard no longer owns the lock and never poisons.
  if (lock_.owns_lock() && std::uncaught_exceptions() > unwinding_at_start_) owner_->poisoned_ = true;
}

bool NotificationState::Guard::poisoned() const {
  return owner_->poisoned_;
}

void NotificationState::Guard::release() {
  if (lock_.owns_lock()) lock_.unlock();
}

NotificationState& notification_state(commands::AppHandle& handle) {
  if (!handle.notifications) throw std::logic_error("the notification state is not registered");
  return *handle.notifications;
}

void register_notification_state(commands::AppHandle& handle, NotificationState& state) {
  handle.notifications = &state;
  if (!handle.windows) return;
  // The handle is captured by value, and the lambda is mutable because close_popup takes a
  // non-const handle.
  handle.windows->on_popup_closed(
      [copy = handle](const std::string& label) mutable { close_popup(copy, label); });
}

}  // namespace varneo::notifications
