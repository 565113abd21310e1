// The page calls pick_and_link_task_file and show_task_file_in_explorer through
// the shell's page bridge, the real command road and Qt's own file dialog,
// which the test answers as the artist would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/qt_dialogs.h"
#include "app/web_window.h"
#include "app/window_registry.h"
#include "commands/app_handle.h"
#include "commands/invoker.h"
#include "commands/runtime.h"
#include "common/paths.h"
#include "config/app_context.h"
#include "config/page_api_scripts.h"
#include "platform/platform.h"
#include "qt_test_app.h"
#include "support/fixed_environment.h"
#include "support/fixed_known_folders.h"
#include "support/recorded_lines.h"
#include "workspace/project_drive_roots.h"
#include "workspace/registry_files.h"

namespace varneo::app {
namespace {

namespace fs = std::filesystem;
using testing::run_js;
using testing::wait_until;

class NoWindowEvents : public WindowEvents {
 public:
  bool close_requested(WebWindow&) override { return false; }
  void destroyed(const std::string&) override {}
};

// Answers the next modal file dialog with `file`, as the artist would, until it
// has closed. The name is set in the name field itself, since selectFile
// leaves a focused field as it is and accept then finds no file; setting it
// and accepting are repeated until the dialog is gone. The accept is queued,
// so a step never blocks in a box the dialog opens: any other modal over the
// dialog is a failure. Past the deadline, or on such a failure, the dialog is
// rejected, so the command returns and the test fails with `failure`.
class FileDialogAnswerer {
 public:
  FileDialogAnswerer(const fs::path& file, std::chrono::milliseconds within = std::chrono::seconds(20))
      : file_(QString::fromStdString(path_to_utf8(file))),
        deadline_(std::chrono::steady_clock::now() + within) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    timer_.start(50);
  }
  FileDialogAnswerer(const FileDialogAnswerer&) = delete;
  FileDialogAnswerer& operator=(const FileDialogAnswerer&) = delete;
  const std::vector<QString>& titles() const { return titles_; }
  const std::string& failure() const { return failure_; }

 private:
  void step() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      if (modal && seen_) {
        const auto* box = qobject_cast<QMessageBox*>(modal);
        give_up("the file dialog showed \"" + (box ? box->text() : modal->windowTitle()).toStdString() +
                "\"");
        modal->close();
      } else if (!titles_.empty()) {
        timer_.stop();  // answered and closed
      }
      return;
    }
    if (dialog != seen_) {
      seen_ = dialog;
      titles_.push_back(dialog->windowTitle());
    }
    if (std::chrono::steady_clock::now() > deadline_) {
      give_up("the file dialog was still open at the deadline, name field: \"" +
              (name_field(*dialog) ? name_field(*dialog)->text().toStdString() : "(none)") + "\"");
      return;
    }
    dialog->selectFile(file_);
    if (QLineEdit* field = name_field(*dialog)) field->setText(file_);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  }
  // Records the failure and rejects the dialog once whatever runs on its
  // behalf has returned.
  void give_up(std::string failure) {
    failure_ = std::move(failure);
    timer_.stop();
    QMetaObject::invokeMethod(seen_, "reject", Qt::QueuedConnection);
  }
  static QLineEdit* name_field(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }

  QString file_;
  std::chrono::steady_clock::time_point deadline_;
  QTimer timer_;
  QPointer<QFileDialog> seen_;
  std::vector<QString> titles_;
  std::string failure_;
};

struct Shell {
  fs::path dir = fs::temp_directory_path() / ("varneo-e2e-" + std::to_string(::getpid()));
  varneo::testing::FixedKnownFolders folders{dir / "roaming"};
  varneo::testing::FixedEnvironment env;
  std::unique_ptr<platform::NativePlatform> native = platform::make_native_platform();
  platform::Platform ports = native->ports();
  QtDialogs dialogs{[] { return nullptr; }};
  config::AppContext context = *config::generate_context();
  commands::AppHandle handle;
  commands::CommandTable table = commands::build_command_table();
  commands::Runtime runtime;
  commands::Invoker invoker{context, handle, table, runtime};
  NoWindowEvents events;
  WindowRegistry registry;
  QWebEngineProfile profile;
  std::unique_ptr<WebWindow> window;

  Shell() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    ports.folders = &folders;
    ports.env = &env;
    ports.dialogs = &dialogs;
    handle.context = &context;
    handle.platform = &ports;
    handle.events = &registry;
  }
  ~Shell() {
    window.reset();
    fs::remove_all(dir);
  }
  void open_page() {
    PageBridge::Dispatch dispatch{[this](commands::Invocation call, commands::ReplyCallback reply) {
                                    if (registry.handle_framework_command(call, reply)) return;
                                    invoker.invoke(std::move(call), std::move(reply));
                                  },
                                  [this](std::string_view key, std::string_view label, std::string_view url) {
                                    return context.access.admits(key, label, url);
                                  }};
    window = std::make_unique<WebWindow>("main", profile, dispatch, config::page_api_scripts(), events);
    registry.add(*window);
    bool loaded = false;
    const auto loaded_connection =
        QObject::connect(window->page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    window->setHtml(QStringLiteral("<!doctype html><body><script>window.results = [];</script></body>"),
                    QUrl(QString::fromStdString(context.main_window().url)));
    const bool ok = wait_until([&] { return loaded; });
    QObject::disconnect(loaded_connection);
    ASSERT_TRUE(ok);
  }
  // Calls a command from the page; its answer as {ok, v} or {ok: false, e}.
  QVariantMap call(const QString& command, const QString& args_json) {
    const int before = run_js(*window->page(), QStringLiteral("window.results.length")).toInt();
    run_js(*window->page(),
           QStringLiteral("varneoDesktop.invoke('%1', %2).then(v => results.push({ok: true, v}),"
                          " e => results.push({ok: false, e})); 0")
               .arg(command, args_json));
    EXPECT_TRUE(wait_until([&] {
      return run_js(*window->page(), QStringLiteral("window.results.length")).toInt() > before;
    })) << "the answer to "
        << command.toStdString();
    return run_js(*window->page(), QStringLiteral("window.results[%1]").arg(before)).toMap();
  }
};

TEST(LinkedFilesThroughTheShell, PickAndLinkThenReveal) {
  Shell shell;
  const fs::path root = shell.dir / "Drive" / "a b";
  fs::create_directories(root);
  const fs::path file = root / "c d.psd";
  std::ofstream(file) << "psd";
  ASSERT_TRUE(workspace::save_project_drive_root_registry(shell.handle, {{{"P-1", path_to_utf8(root)}}}));
  // No file manager on a bus: the folder goes to the URL opener, a recording
  // one first on PATH.
  const fs::path opener = shell.dir / "xdg-open";
  const fs::path log = shell.dir / "opened";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" << log.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  ::setenv("PATH", (shell.dir.string() + ":" + std::getenv("PATH")).c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (shell.dir / "no-bus").string()).c_str(), 1);
  shell.open_page();

  FileDialogAnswerer answerer(file);
  const QVariantMap linked =
      shell.call(QStringLiteral("pick_and_link_task_file"),
                 QStringLiteral("{taskId: ' T-1 ', softwareId: 'photoshop', projectId: 'P-1'}"));
  ASSERT_EQ(answerer.failure(), "");
  ASSERT_TRUE(linked["ok"].toBool()) << linked["e"].toString().toStdString();
  EXPECT_EQ(answerer.titles(),
            std::vector<QString>{QString::fromUtf8("Varneo · Relier la Task à Photoshop")});
  const QVariantMap info = linked["v"].toMap();
  EXPECT_EQ(info["task_id"].toString(), "T-1");
  EXPECT_EQ(info["file_name"].toString(), "c d.psd");
  EXPECT_EQ(info["project_relative_path"].toString(), "c d.psd");
  EXPECT_TRUE(info["inside_project_drive"].toBool());
  const auto stored = workspace::load_task_file_registry(shell.handle);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->links.size(), 1u);
  EXPECT_EQ(stored->links[0].file_path, path_to_utf8(file));

  const QVariantMap shown =
      shell.call(QStringLiteral("show_task_file_in_explorer"), QStringLiteral("{taskId: 'T-1'}"));
  ASSERT_TRUE(shown["ok"].toBool()) << shown["e"].toString().toStdString();
  EXPECT_EQ(shown["v"].toMap()["file_name"].toString(), "c d.psd");
  EXPECT_EQ(varneo::testing::recorded_lines(log), std::vector<std::string>{"1:" + path_to_utf8(root)});
}

}  // namespace
}  // namespace varneo::app
