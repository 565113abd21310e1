#pragma once

namespace varneo::app {

// Chromium switches of the program, added to those of the environment
// (QTWEBENGINE_CHROMIUM_FLAGS) before the application object exists: pages
// of one site share one renderer process, so the pop-ups, all of the
// program's own scheme, cost one renderer rather than one each.
void add_web_engine_flags();

}  // namespace varneo::app
