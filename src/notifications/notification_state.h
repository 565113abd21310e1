#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "records/argument_records.h"

namespace varneo::commands {
struct AppHandle;
}

namespace varneo::notifications {

inline constexpr std::size_t kMaxVisiblePopups = 3;
inline constexpr std::size_t kMaxShownNoticeIds = 2000;
inline constexpr std::chrono::seconds kPopupExpiry{120};

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

// One open pop-up. The label is never used twice while the program runs.
struct PopupEntry {
  std::string label;
  records::Notice notice;
  std::uint64_t slot = 0;  // 0 (lowest on screen) to 2
};

PopupEntry clone_popup_entry(const PopupEntry& entry);

// Everything the pop-ups know, behind one lock. The lock becomes poisoned when
// an operation fails (throws) while holding it; the mark is never cleared, and
// every later holder sees it.
class NotificationState {
 public:
  struct Fields {
    std::deque<std::string> shown_ids;      // oldest first, at most kMaxShownNoticeIds
    std::deque<PopupEntry> visible_popups;  // oldest first, at most kMaxVisiblePopups
    std::optional<std::string> user_id;
    std::uint64_t popup_counter = 0;  // the number of the last label; only grows
    bool enabled = false;
  };

  // The lock held; releases on destruction or release(). Destroyed while an
  // exception unwinds through its holder, it poisons the lock.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    bool poisoned() const;
    Fields& operator*() { return owner_->fields_; }
    Fields* operator->() { return &owner_->fields_; }
    void release();

   private:
    friend class NotificationState;
    explicit Guard(NotificationState& owner);
    NotificationState* owner_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_at_start_;
  };

  // How long an opened pop-up lives; tests shorten it.
  explicit NotificationState(std::chrono::milliseconds expiry = kPopupExpiry) : expiry_(expiry) {}
  NotificationState(const NotificationState&) = delete;
  NotificationState& operator=(const NotificationState&) = delete;

  Guard lock() { return Guard(*this); }
  std::chrono::milliseconds expiry() const { return expiry_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_ = false;
  Fields fields_;
  const std::chrono::milliseconds expiry_;
};

// The state registered in the application handle; throws when start-up did
// not register one (a wiring fault, answered by the dispatcher).
NotificationState& notification_state(commands::AppHandle& handle);

// Registers the state in the handle before any command can run, and lets a
// pop-up that the system closes give up its entry and slot at once.
void register_notification_state(commands::AppHandle& handle, NotificationState& state);

}  // namespace varneo::notifications
