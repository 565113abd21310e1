// The main window's event handler with real windows: a close of "main" is
// refused, its state saved and the window hidden; any other window closes as
// usual; only the destruction of "main" closes the pop-ups.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/popup_hooks.h"
#include "app/window_registry.h"
#include "app/window_state.h"
#include "commands/app_handle.h"
#include "config/page_api_scripts.h"
#include "qt_test_app.h"

namespace varneo::app {
namespace {

using testing::wait_until;

class CountingHooks : public PopupHooks {
 public:
  void close_all_popups(commands::AppHandle&) override { ++closed_all; }
  int closed_all = 0;
};

class MainWindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::unique_ptr<WebWindow> open(const std::string& label) {
    auto window = std::make_unique<WebWindow>(
        label, profile_, PageBridge::Dispatch{[](commands::Invocation, commands::ReplyCallback) {}, {}},
        config::page_api_scripts(), events_);
    windows_.add(*window);
    window->setGeometry(100, 120, 1300, 760);
    window->show();
    return window;
  }

  std::string state_file() const {
    std::ifstream in(store_.file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  QTemporaryDir dir_;
  QWebEngineProfile profile_;
  WindowRegistry windows_;
  WindowStateStore store_{std::filesystem::path(dir_.path().toStdString()) / ".window-state.json"};
  CountingHooks hooks_;
  commands::AppHandle handle_;
  MainWindowEvents events_{windows_, store_, hooks_, handle_};
};

TEST_F(MainWindowEventsTest, ClosingMainHidesItAndSavesOnlyItsState) {
  auto main = open("main");
  auto popup = open("varneo-toast-1");
  ASSERT_TRUE(wait_until([&] { return main->isVisible() && popup->isVisible(); }));

  EXPECT_FALSE(main->close());  // refused
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(windows_.find("main"), main.get());
  WindowStateStore saved(store_.file());
  saved.load();
  EXPECT_EQ(saved.state("main"), (WindowState{QRect(100, 120, 1300, 760), false}));

  EXPECT_TRUE(popup->close());  // a pop-up's close is its own business
  EXPECT_EQ(state_file().find("varneo-toast"), std::string::npos) << state_file();

  show_main_window(windows_);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(hooks_.closed_all, 0);
}

TEST_F(MainWindowEventsTest, OnlyTheDestructionOfMainClosesThePopups) {
  auto main = open("main");
  auto popup = open("varneo-toast-2");
  popup.reset();
  EXPECT_EQ(hooks_.closed_all, 0);
  EXPECT_EQ(windows_.find("varneo-toast-2"), nullptr);
  main.reset();
  EXPECT_EQ(hooks_.closed_all, 1);
  EXPECT_EQ(windows_.find("main"), nullptr);
  show_main_window(windows_);  // no main window: nothing
}

}  // namespace
}  // namespace varneo::app
