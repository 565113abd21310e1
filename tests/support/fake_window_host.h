#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/events.h"
#include "notifications/window_host.h"

namespace varneo::testing {

// Windows without a screen: a main window, the pop-ups built, the events
// emitted. Every framework operation can be made to fail with a text or to
// throw, and a probe sees each one before it runs. Thread-safe.
class FakeWindowHost : public notifications::WindowHost {
 public:
  struct Window {
    std::optional<notifications::PopupWindowSpec> layout;  // pop-ups only
    bool visible = false;
    bool minimized = false;
  };
  struct Event {
    std::string name;
    std::string payload;
  };

  // With `events`, every emit is also delivered there.
  explicit FakeWindowHost(commands::EventSink* events = nullptr) : events_(events) {}

  // Set-up and inspection (any thread).
  void add_main(bool focused = false) {
    std::lock_guard lock(mutex_);
    windows_["main"] = Window{};
    main_focused_ = focused;
  }
  void remove_main() {
    std::lock_guard lock(mutex_);
    windows_.erase("main");
  }
  void set_main_focused(bool focused) {
    std::lock_guard lock(mutex_);
    main_focused_ = focused;
  }
  void set_monitors(std::optional<notifications::Monitor> current,
                    std::optional<notifications::Monitor> primary) {
    std::lock_guard lock(mutex_);
    current_ = current;
    primary_ = primary;
  }
  // The operation (its member name) fails with `text` from now on.
  void fail(const std::string& op, std::string text) {
    std::lock_guard lock(mutex_);
    failures_[op] = std::move(text);
  }
  void heal(const std::string& op) {
    std::lock_guard lock(mutex_);
    failures_.erase(op);
  }
  // The operation throws from now on (a fault the framework never reports).
  void throw_in(const std::string& op) {
    std::lock_guard lock(mutex_);
    throwing_ = op;
  }
  void set_probe(std::function<void(const std::string& op)> probe) {
    std::lock_guard lock(mutex_);
    probe_ = std::move(probe);
  }
  // The system closes a pop-up (Alt+F4): the window goes, the handler hears it.
  void system_close(const std::string& label) {
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(mutex_);
      windows_.erase(label);
      handler = closed_handler_;
    }
    if (handler) handler(label);
  }

  std::optional<Window> window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> popup_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, w] : windows_)
      if (w.layout) labels.push_back(label);
    return labels;
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_seen_;
  }
  std::vector<std::string> destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
  }
  bool main_focused() const {
    std::lock_guard lock(mutex_);
    return main_focused_;
  }

  // The port.
  bool window_exists(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows_.contains(std::string(label));
  }
  Result<void> destroy_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    destroyed_.emplace_back(label);
    windows_.erase(std::string(label));
    return {};
  }
  Result<bool> is_focused(std::string_view label) override {
    if (auto f = enter("is_focused")) return varneo::fail(*f);
    std::lock_guard lock(mutex_);
    return label == "main" && main_focused_;
  }
  Result<void> show(std::string_view label) override {
    return change("show", label, [](Window& w) { w.visible = true; });
  }
  Result<void> unminimize(std::string_view label) override {
    return change("unminimize", label, [](Window& w) { w.minimized = false; });
  }
  Result<void> set_focus(std::string_view label) override {
    return change("set_focus", label, [this, label](Window&) { main_focused_ = label == "main"; });
  }
  Result<void> show_inactive(std::string_view label) override {
    return change("show_inactive", label, [](Window& w) { w.visible = true; });
  }
  Result<std::optional<notifications::Monitor>> current_monitor(std::string_view) override {
    if (auto f = enter("current_monitor")) return varneo::fail(*f);
    std::lock_guard lock(mutex_);
    return current_;
  }
  Result<std::optional<notifications::Monitor>> primary_monitor() override {
    if (auto f = enter("primary_monitor")) return varneo::fail(*f);
    std::lock_guard lock(mutex_);
    return primary_;
  }
  Result<void> build_popup(const notifications::PopupWindowSpec& layout) override {
    if (auto f = enter("build_popup")) return varneo::fail(*f);
    std::lock_guard lock(mutex_);
    windows_[layout.label] = Window{layout};
    return {};
  }
  Result<void> emit_event(std::string_view event, std::string_view payload_json) override {
    if (auto f = enter("emit_event")) return varneo::fail(*f);
    {
      std::lock_guard lock(mutex_);
      events_seen_.push_back({std::string(event), std::string(payload_json)});
    }
    if (events_) return events_->emit_all(event, payload_json);
    return {};
  }
  void on_popup_closed(std::function<void(const std::string& label)> handler) override {
    std::lock_guard lock(mutex_);
    closed_handler_ = std::move(handler);
  }

 private:
  // Runs the probe, then throws or answers the scripted failure (none: go on).
  std::optional<std::string> enter(const std::string& op) {
    std::function<void(const std::string&)> probe;
    {
      std::lock_guard lock(mutex_);
      probe = probe_;
    }
    if (probe) probe(op);
    std::lock_guard lock(mutex_);
    if (throwing_ == op) throw std::runtime_error("fake host fault in " + op);
    if (auto it = failures_.find(op); it != failures_.end()) return it->second;
    return std::nullopt;
  }
  template <class F>
  Result<void> change(const std::string& op, std::string_view label, F apply) {
    if (auto f = enter(op)) return varneo::fail(*f);
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return varneo::fail("window not found");
    apply(it->second);
    return {};
  }

  mutable std::mutex mutex_;
  commands::EventSink* events_;
  std::map<std::string, Window, std::less<>> windows_;
  bool main_focused_ = false;
  std::optional<notifications::Monitor> current_ = notifications::Monitor{0, 0, 1920, 1040, 1.0};
  std::optional<notifications::Monitor> primary_ = notifications::Monitor{0, 0, 1920, 1040, 1.0};
  std::map<std::string, std::string> failures_;
  std::string throwing_;
  std::function<void(const std::string&)> probe_;
  std::function<void(const std::string&)> closed_handler_;
  std::vector<Event> events_seen_;
  std::vector<std::string> destroyed_;
};

}  // namespace varneo::testing
