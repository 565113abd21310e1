#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWebEnginePage>
#include <memory>

#include "app/gui_thread.h"
#include "app/toast_scheme.h"

namespace varneo::app::testing {
namespace {

// One application object for the whole test program, on Qt's offscreen
// platform, made only when tests run (not when they are listed).
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    register_toast_scheme();  // before the application object
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    init_gui_thread_poster();
  }
  // Inside the test run: once the program ends, Qt's own statics are gone.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

QVariant run_js(QWebEnginePage& page, const QString& script) {
  bool finished = false;
  QVariant result;
  page.runJavaScript(script, [&](const QVariant& value) {
    result = value;
    finished = true;
  });
  wait_until([&] { return finished; });
  return result;
}

}  // namespace varneo::app::testing
