#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::notifications {

// A monitor's work area (the screen without the taskbar) in physical pixels,
// with the monitor's scale factor.
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
};

// A pop-up window to build: hidden, frameless, transparent, top-most, out of
// the taskbar, not focused when built, and allowed to show only its own page.
// Size and position are logical pixels; the host converts them.
struct PopupWindowSpec {
  std::string label;
  std::string url;
  std::string title;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The windows of the program as the pop-ups need them. Errors are the
// framework's own display texts.
//
// Threads: window_exists and destroy_window never wait for the GUI thread, so
// any thread may call them with any lock held. Every other operation, called
// off the GUI thread, waits for the GUI thread to carry it out: a caller on a
// worker must not hold the notification state's lock while it waits, because
// the GUI thread may be waiting for that lock.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual bool window_exists(std::string_view label) = 0;
  // Queued to the event loop; the window is gone after the caller returns.
  virtual Result<void> destroy_window(std::string_view label) = 0;

  virtual Result<bool> is_focused(std::string_view label) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<void> set_focus(std::string_view label) = 0;
  // Shows a window without taking the keyboard focus from anyone.
  virtual Result<void> show_inactive(std::string_view label) = 0;

  // The monitor that shows the window, and the primary one; none when there
  // is no such monitor.
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  virtual Result<void> build_popup(const PopupWindowSpec& layout) = 0;

  // An event to every page that listens (the main page is the one that does).
  virtual Result<void> emit_event(std::string_view event, std::string_view payload_json) = 0;

  // Called with a pop-up's label when the system closed its window by other
  // means than destroy_window (the keyboard's close command, a session end),
  // on the GUI thread.
  virtual void on_popup_closed(std::function<void(const std::string& label)> handler) = 0;
};

}  // namespace varneo::notifications
