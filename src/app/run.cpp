#include "app/run.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/big_stack_thread.h"
#include "app/gui_thread.h"
#include "app/main_window.h"
#include "app/popup_hooks.h"
#include "app/popup_window_host.h"
#include "app/qt_dialogs.h"
#include "app/single_instance.h"
#include "app/toast_scheme.h"
#include "app/tray.h"
#include "app/web_engine_flags.h"
#include "app/web_profile.h"
#include "app/web_window.h"
#include "app/window_registry.h"
#include "app/window_state.h"
#include "commands/app_handle.h"
#include "commands/invoker.h"
#include "commands/runtime.h"
#include "common/paths.h"
#include "common/text.h"
#include "config/app_context.h"
#include "platform/instance_lock.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "startup/start_at_login.h"

namespace varneo::app {
namespace {

constexpr std::string_view kRunFailed = "error while running Varneo Desktop";
constexpr std::string_view kThreadFailed = "unable to create thread with 8MiB stack";
constexpr std::string_view kContextFailed = "the creation of the generated context failed";
constexpr std::string_view kTrayFailed = "Varneo could not show its tray icon: {}";
constexpr int kFatalExitCode = 101;

constexpr std::string_view kWebDataFolder = "web-profile";
constexpr std::string_view kWebCacheFolder = "web-cache";

int fatal(std::string_view text, std::string_view cause) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(text.size()), text.data(),
               static_cast<int>(cause.size()), cause.data());
  std::fflush(stderr);
  return kFatalExitCode;
}

void print_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

// The forwarder that runs on the context thread.
Result<config::AppContext> generate_context_shim() {
  return config::generate_context();
}

// What the command road and its tasks reach. Never deleted: a task still
// running when the program quits (an upload) must not find its objects gone;
// its call simply stays unanswered, and a quit never waits for it.
struct CommandRoad {
  explicit CommandRoad(std::unique_ptr<platform::NativePlatform> platform, config::AppContext built)
      : native(std::move(platform)), context(std::move(built)), hooks(make_popup_hooks()) {
    ports().dialogs = &dialogs;
    handle.context = &context;
    handle.platform = &ports();
    handle.events = &windows;
    handle.exit_process = [](int code) {
      post_to_gui_thread([code] { QCoreApplication::exit(code); });
      // An installed update ends the program with the page's call unanswered:
      // the task that asked never returns to send its answer.
      if (QThread::currentThread() != QCoreApplication::instance()->thread())
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    };
    invoker.set_framework_handler([this](const commands::Invocation& call, commands::ReplyCallback& reply) {
      return windows.handle_framework_command(call, reply);
    });
  }
  platform::Platform& ports() { return native->ports(); }
  PageBridge::Dispatch dispatch() {
    return {[this](commands::Invocation call, commands::ReplyCallback reply) {
              invoker.invoke(std::move(call), std::move(reply));
            },
            [this](std::string_view key, std::string_view label, std::string_view url) {
              return context.access.admits(key, label, url);
            }};
  }

  std::unique_ptr<platform::NativePlatform> native;
  const config::AppContext context;
  std::unique_ptr<PopupHooks> hooks;
  WindowRegistry windows;
  PopupWindowHost* popups = nullptr;  // never deleted, like the road: late workers may still ask it
  QPointer<WebWindow> main_window;
  QtDialogs dialogs{[this]() -> QWidget* { return main_window.data(); }};
  commands::AppHandle handle;
  const commands::CommandTable table = commands::build_command_table();
  commands::Runtime runtime;
  commands::Invoker invoker{context, handle, table, runtime};
};

void on_second_instance(const WindowRegistry& windows, const QStringList& /*arguments*/,
                        const QString& /*working_folder*/) {
  show_main_window(windows);
}

// The set-up hook: start at login (a failure is only reported), then the tray.
Result<void> app_setup(CommandRoad& road, Tray& tray) {
  if (auto applied = startup::apply_startup_preference(road.ports()); !applied)
    print_line(text::fill(startup::kApplyStartupFailureText, {applied.error()}));
  return tray.build_tray(QApplication::windowIcon());
}

}  // namespace

int run(int argc, char** argv) {
  register_toast_scheme();  // before the application object exists
  add_web_engine_flags();
  // The web engine reports its set-up on the standard error stream; that
  // stream is kept for the program's own lines.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QString::fromUtf8(config::kProductName.data()));
  init_gui_thread_poster();

  auto native = platform::make_native_platform();
  const auto roaming = native->ports().folders->roaming_app_data();
  if (!roaming) return fatal(kRunFailed, roaming.error());
  const auto local = native->ports().folders->local_app_data();
  if (!local) return fatal(kRunFailed, local.error());
  const std::filesystem::path app_data = *roaming / config::kIdentifier;
  const std::filesystem::path local_data = *local / config::kIdentifier;

  // Window-state store, then the single-instance guard: a second start hands
  // over and ends here, before any window exists.
  WindowStateStore window_states(app_data / kWindowStateFileName);
  window_states.load();
  const QString identifier = QString::fromUtf8(config::kIdentifier.data());
  const auto lock_file =
      platform::single_instance_lock_path(single_instance_name(identifier).toStdString(), native->ports());
  if (!lock_file) return fatal(kRunFailed, lock_file.error());
  SingleInstanceGuard guard(identifier, QString::fromStdString(path_to_utf8(*lock_file)));
  const auto role = guard.claim(QCoreApplication::arguments(), QDir::currentPath());
  if (!role) return fatal(kRunFailed, role.error());
  if (*role == SingleInstanceGuard::Role::HandedOver) return 0;

  // The context is built on a thread of its own with a large stack.
  std::optional<Result<config::AppContext>> built;
  if (auto started = run_on_thread_with_stack(kContextThreadStack, [&] { built = generate_context_shim(); });
      !started)
    return fatal(kThreadFailed, started.error());
  if (!*built) return fatal(kContextFailed, built->error());
  auto* road = new CommandRoad(std::move(native), std::move(**built));

  auto* profile = make_web_profile(app_data / kWebDataFolder, local_data / kWebCacheFolder, nullptr);
  profile->installUrlSchemeHandler(QByteArray(kToastScheme.data(), kToastScheme.size()),
                                   new ToastSchemeHandler(*road->hooks, profile));
  road->popups =
      new PopupWindowHost(road->windows, *profile, road->dispatch(), road->context.page_api_scripts);
  road->handle.windows = road->popups;
  road->hooks->register_state(road->handle);

  // The window "main", placed as last saved, on the remote start page.
  MainWindowEvents window_events(road->windows, window_states, *road->hooks, road->handle);
  QApplication::setWindowIcon(window_icon(road->context.default_window_icon));
  const config::WindowConfig& main_config = road->context.main_window();
  road->main_window = new WebWindow(main_config.label, *profile, road->dispatch(),
                                    road->context.page_api_scripts, window_events);
  WebWindow& main_window = *road->main_window;
  road->windows.add(main_window);
  road->popups->watch(main_window);
  place_configured_window(main_window, main_config, window_states);
  main_window.load(QUrl(QString::fromStdString(main_config.url)));
  show_placed_window(main_window, window_states);

  QObject::connect(&guard, &SingleInstanceGuard::secondInstance, &guard,
                   [road](const QStringList& arguments, const QString& folder) {
                     on_second_instance(road->windows, arguments, folder);
                   });

  // Windows go before the profile, and the profile before the application.
  auto tear_down = [&] {
    delete road->main_window.data();
    road->popups->shut_down();
    delete profile;
  };

  Tray tray({[road] { show_main_window(road->windows); }, [] { QCoreApplication::exit(0); }});
  if (auto set_up = app_setup(*road, tray); !set_up) {
#ifdef _WIN32
    tear_down();
    return fatal(kRunFailed, set_up.error());
#else
    // A bare X server has no tray host; a second start still brings the
    // window back, so the program goes on.
    print_line(text::fill(kTrayFailed, {set_up.error()}));
#endif
  }

  const int code = QApplication::exec();

  // The store saves on the way out.
  window_states.capture(main_config.label, main_window);
  window_states.save();
  tear_down();
  return code;
}

}  // namespace varneo::app
