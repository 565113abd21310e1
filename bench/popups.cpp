// Pop-ups in the real shell parts: the time from a show_windows_notification
// call to the pop-up shown by its page's notification_popup_ready, and the
// resident memory that three open pop-ups add to the program's processes
// (this one and the web engine's helpers). Run under an X server:
//   build/linux/bench/bench_popups [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWebEngineProfile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/gui_thread.h"
#include "app/popup_hooks.h"
#include "app/popup_window_host.h"
#include "app/toast_scheme.h"
#include "app/web_engine_flags.h"
#include "app/window_registry.h"
#include "commands/app_handle.h"
#include "commands/invoker.h"
#include "commands/runtime.h"
#include "config/app_context.h"
#include "notifications/notification_state.h"
#include "records/argument_records.h"

namespace varneo::app {
namespace {

constexpr double kTargetMedianMs = 300;
constexpr double kTargetThreeMiB = 150;

bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

struct Memory {
  long rss_kib = 0;  // summed: pages shared between the processes count once per process
  long pss_kib = 0;  // each shared page split among its sharers: the processes' true total
};

long field_kib(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    long value = 0;
    words >> key >> value;
    if (key == name) return value;
  }
  return 0;
}

// Resident memory of a process and all its descendants.
Memory tree_memory(int root) {
  std::map<int, int> parent;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const int pid = entry.toInt(&number);
    if (number)
      parent[pid] = static_cast<int>(field_kib("/proc/" + entry.toStdString() + "/status", "PPid:"));
  }
  std::set<int> tree = {root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent)
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
  }
  Memory total;
  for (int pid : tree) {
    const std::string dir = "/proc/" + std::to_string(pid);
    total.rss_kib += field_kib(dir + "/status", "VmRSS:");
    total.pss_kib += field_kib(dir + "/smaps_rollup", "Pss:");
  }
  return total;
}

struct NoEvents : WindowEvents {
  bool close_requested(WebWindow&) override { return false; }
  void destroyed(const std::string&) override {}
};

int run(int runs) {
  auto context = config::generate_context();
  if (!context) return std::fprintf(stderr, "context: %s\n", context.error().c_str()), 1;
  QWebEngineProfile profile;
  auto hooks = make_popup_hooks();
  profile.installUrlSchemeHandler(QByteArray(kToastScheme.data(), kToastScheme.size()),
                                  new ToastSchemeHandler(*hooks, &profile));
  WindowRegistry windows;
  commands::AppHandle handle;
  notifications::NotificationState state;
  const commands::CommandTable table = commands::build_command_table();
  commands::Runtime runtime;
  commands::Invoker invoker(*context, handle, table, runtime);
  PageBridge::Dispatch dispatch{[&](commands::Invocation call, commands::ReplyCallback reply) {
                                  invoker.invoke(std::move(call), std::move(reply));
                                },
                                [&](std::string_view key, std::string_view label, std::string_view url) {
                                  return context->access.admits(key, label, url);
                                }};
  PopupWindowHost host(windows, profile, dispatch, config::page_api_scripts());
  NoEvents no_events;
  auto main = std::make_unique<WebWindow>("main", profile, dispatch, config::page_api_scripts(), no_events);
  windows.add(*main);
  host.watch(*main);  // never shown, so never in front
  handle.context = &*context;
  handle.events = &windows;
  handle.windows = &host;
  notifications::register_notification_state(handle, state);

  auto call = [&](const std::string& command, const std::string& args) {
    auto answered = std::make_shared<bool>(false);
    invoker.invoke({"main", context->main_window().url, command, *commands::Payload::parse(args)},
                   [answered](commands::Reply) { *answered = true; });
    wait_until([&] { return *answered; });
  };
  auto show = [&](int n) {
    records::Notice notice{"n" + std::to_string(n),
                           "u1",
                           "TASK_ASSIGNED",
                           "Shot " + std::to_string(n),
                           "Assigned to you",
                           "/protected/tasks/" + std::to_string(n),
                           std::nullopt};
    call("show_windows_notification", "{\"notice\":" + records::serialize_notice(notice) + "}");
  };
  auto shown = [&](int n) {
    WebWindow* popup = host.popup("varneo-toast-" + std::to_string(n));
    return popup && popup->isVisible();
  };
  auto close_all = [&] {
    call("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":false}");
    call("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":true}");
    wait_until(
        [&] { return windows.find("varneo-toast-1") == nullptr && state.lock()->visible_popups.empty(); });
    QElapsedTimer settle;
    settle.start();
    wait_until([&] { return settle.elapsed() > 300; });
  };
  call("configure_windows_notifications", "{\"userId\":\"u1\",\"enabled\":true}");

  std::vector<double> ms;
  int label = 0;
  for (int i = 0; i <= runs; ++i) {  // the first run warms the engine up and is not counted
    QElapsedTimer timer;
    timer.start();
    show(++label);
    if (!wait_until([&] { return shown(label); }))
      return std::fprintf(stderr, "pop-up %d not shown\n", label), 1;
    if (i > 0) ms.push_back(timer.nsecsElapsed() / 1e6);
    close_all();
  }
  std::sort(ms.begin(), ms.end());

  QElapsedTimer settle;
  settle.start();
  wait_until([&] { return settle.elapsed() > 2000; });
  const Memory before = tree_memory(static_cast<int>(QCoreApplication::applicationPid()));
  for (int k = 0; k < 3; ++k) show(++label);
  if (!wait_until([&] { return shown(label) && shown(label - 1) && shown(label - 2); })) return 1;
  settle.restart();
  wait_until([&] { return settle.elapsed() > 2000; });
  const Memory after = tree_memory(static_cast<int>(QCoreApplication::applicationPid()));
  const double added_mib = (after.pss_kib - before.pss_kib) / 1024.0;
  const double added_rss_mib = (after.rss_kib - before.rss_kib) / 1024.0;

  const double median = ms[ms.size() / 2];
  std::printf(
      "show_windows_notification -> pop-up shown by notification_popup_ready: median %.1f ms, p90 %.1f ms "
      "over %d runs (target < %.0f ms: %s)\n",
      median, ms[ms.size() * 9 / 10], runs, kTargetMedianMs, median < kTargetMedianMs ? "met" : "MISSED");
  std::printf(
      "three open pop-ups add %.1f MiB proportional resident memory to the program's processes "
      "(%.1f -> %.1f MiB; target < %.0f MiB: %s); summed RSS, shared pages counted per process: +%.1f MiB\n",
      added_mib, before.pss_kib / 1024.0, after.pss_kib / 1024.0, kTargetThreeMiB,
      added_mib < kTargetThreeMiB ? "met" : "MISSED", added_rss_mib);
  host.shut_down();
  main.reset();
  return 0;
}

}  // namespace
}  // namespace varneo::app

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  varneo::app::register_toast_scheme();
  varneo::app::add_web_engine_flags();  // the program's own
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  varneo::app::init_gui_thread_poster();
  return varneo::app::run(runs);
}
