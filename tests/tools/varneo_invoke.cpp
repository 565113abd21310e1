// varneo-invoke: the headless front end of the command road. Reads one call
// per line on stdin,
//   {"window":"main","url":"https://...","command":"...","args":{...},"dialog":"/path"}
// ("window" and "url" default to the main window on its start page, "args" to
// {}, "bytes" (Base64) sends a bytes payload instead, "dialog" scripts the
// answer of a native dialog the call opens: a path, or null for cancel), and
// prints, in input order, "ok <compact JSON>" or "err <text>" per call, each
// call's answer awaited before the next line is read. Events print as
// "event <name> <compact JSON>" when emitted. Windows are a fake host: a main
// window that is not in front, on one 1920 x 1040 monitor, and the pop-ups
// that the calls build (call them with "window":"varneo-toast-N").

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "commands/app_handle.h"
#include "commands/invoker.h"
#include "commands/runtime.h"
#include "common/base64.h"
#include "common/paths.h"
#include "config/app_context.h"
#include "json/parse.h"
#include "json/value.h"
#include "notifications/notification_state.h"
#include "platform/platform.h"
#include "printing_event_sink.h"
#include "scripted_dialogs.h"
#include "support/fake_window_host.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace varneo {
namespace {

std::mutex g_out_mutex;

void print_line(std::string_view kind, std::string_view text) {
  std::string line(kind);
  line += ' ';
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  line += '\n';
  std::lock_guard lock(g_out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

struct ScriptLine {
  commands::Invocation call;
  std::optional<testing::ScriptedDialogs::Answer> dialog;
};

Result<ScriptLine> read_line(std::string_view text, const config::AppContext& ctx) {
  auto value = json::parse(text);
  if (!value) return fail("varneo-invoke: bad input line: " + value.error());
  if (!value->is_object()) return fail("varneo-invoke: bad input line: expected an object");
  auto text_member = [&](std::string_view key, std::string fallback) -> Result<std::string> {
    const json::Value* v = value->find(key);
    if (!v) return fallback;
    if (!v->is_string()) return fail("varneo-invoke: `" + std::string(key) + "` must be a string");
    return v->as_string();
  };
  ScriptLine line;
  auto window = text_member("window", "main");
  auto url = text_member("url", ctx.main_window().url);
  auto command = text_member("command", "");
  if (!window) return fail(window.error());
  if (!url) return fail(url.error());
  if (!command) return fail(command.error());
  if (!value->find("command")) return fail("varneo-invoke: `command` is required");
  line.call.window_label = std::move(*window);
  line.call.url = std::move(*url);
  line.call.command = std::move(*command);
  if (const json::Value* bytes = value->find("bytes")) {
    auto raw = bytes->is_string() ? varneo::base64_decode(bytes->as_string()) : std::nullopt;
    if (!raw) return fail("varneo-invoke: `bytes` must be Base64 text");
    line.call.payload = commands::Payload::from_bytes(std::move(*raw));
  } else if (const json::Value* args = value->find("args")) {
    line.call.payload = commands::Payload::from_json(*args);
  }
  if (const json::Value* dialog = value->find("dialog")) {
    if (dialog->is_null()) {
      line.dialog = testing::ScriptedDialogs::Answer{};
    } else if (dialog->is_string()) {
      line.dialog = testing::ScriptedDialogs::Answer{utf8_to_path(dialog->as_string())};
    } else {
      return fail("varneo-invoke: `dialog` must be a path or null");
    }
  }
  return line;
}

int run() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  auto ctx = config::generate_context();
  if (!ctx) {
    std::cerr << "varneo-invoke: the application context could not be built: " << ctx.error() << "\n";
    return 101;
  }
  auto native = platform::make_native_platform();
  platform::Platform ports = native->ports();
  testing::ScriptedDialogs dialogs;
  ports.dialogs = &dialogs;
  testing::PrintingEventSink events(stdout, g_out_mutex);
  testing::FakeWindowHost windows(&events);
  windows.add_main();
  notifications::NotificationState popups;

  commands::AppHandle handle;
  handle.context = &*ctx;
  handle.platform = &ports;
  handle.events = &events;
  handle.windows = &windows;
  handle.exit_process = [](int code) {
    {
      std::lock_guard lock(g_out_mutex);
      std::fflush(stdout);
    }
    std::_Exit(code);
  };

  notifications::register_notification_state(handle, popups);

  commands::CommandTable table = commands::build_command_table();
  commands::Runtime runtime;
  commands::Invoker invoker(*ctx, handle, table, runtime);

  std::string text;
  while (std::getline(std::cin, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    auto line = read_line(text, *ctx);
    if (!line) {
      print_line("err", line.error());
      continue;
    }
    dialogs.script(std::move(line->dialog));
    std::promise<commands::Reply> answer;
    auto answered = answer.get_future();
    invoker.invoke(std::move(line->call), [&answer](commands::Reply r) { answer.set_value(std::move(r)); });
    commands::Reply reply = answered.get();
    dialogs.script(std::nullopt);
    if (reply) {
      print_line("ok", reply->text);
    } else {
      print_line("err", reply.error());
    }
  }
  return 0;
}

}  // namespace
}  // namespace varneo

int main() {
  return varneo::run();
}
