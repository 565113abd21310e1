/*
 * Binds the notification commands to the command table. Each entry gives a command name, its
 * arguments by name and kind in position order, a sync or async form, and a handler. The handler
 * reads the arguments by that position and hands them to the notification functions. Handlers turn
 * each Result into a reply: errors go through fail, a void success becomes JSON null, the show
 * command answers a JSON bool and the content command answers serialized JSON text. The four
 * pop-up commands take no label argument; they act on the calling window's label taken from the
 * caller.
 */
#include "notifications/notification_commands.h"

#include "commands/app_handle.h"
#include "commands/command.h"
#include "notifications/popup_closing.h"
#include "notifications/popup_commands.h"
#include "notifications/show_notice.h"

namespace varneo::notifications {
namespace {

using commands::AppHandle;
using commands::ArgKind;
using commands::Args;
using commands::Caller;
using commands::Form;
using commands::Reply;

// Shared by the handlers whose operation returns nothing: a failed Result keeps its error text,
// and a success answers null.
Reply null_reply(const Result<void>& done) {
  if (!done) return fail(done.error());
  return commands::json_null();
}

}  // namespace

void register_notifications_commands(commands::CommandTable& table) {
  table.add({"configure_windows_notifications",
             {{"userId", ArgKind::OptionalText}, {"enabled", ArgKind::Flag}},
             Form::Sync,
             [](AppHandle& handle, const Caller&, const Args& args) {
               // The indices follow the spec above: 0 is userId, which may be absent, and 1 is the
               // enabled flag.
               return null_reply(
                   configure_windows_notifications(handle, args.optional_text(0), args.flag(1)));
             }});
  // The only command in this table registered in the Async form.
  table.add({"show_windows_notification",
             {{"notice", ArgKind::Notice}},
             Form::Async,
             [](AppHandle& handle, const Caller&, const Args& args) -> Reply {
               auto shown = show_notice_popup(handle, args.notice(0));
               if (!shown) return fail(std::move(shown.error()));
               return commands::json_bool(*shown);
             }});
  table.add({"notification_popup_content",
             {},
             Form::Sync,
             [](AppHandle& handle, const Caller& caller, const Args&) -> Reply {
               auto content = notification_popup_content(handle, caller.window_label);
               if (!content) return fail(std::move(content.error()));
               return commands::JsonText{records::serialize_popup_content(*content)};
             }});
  table.add(
      {"notification_popup_ready", {}, Form::Sync, [](AppHandle& handle, const Caller& caller, const Args&) {
         return null_reply(notification_popup_ready(handle, caller.window_label));
       }});
  table.add({"notification_popup_action",
             {{"open", ArgKind::Flag}},
             Form::Sync,
             [](AppHandle& handle, const Caller& caller, const Args& args) {
               return null_reply(notification_popup_action(handle, caller.window_label, args.flag(0)));
             }});
  table.add({"notification_popup_quick_reply",
             {{"body", ArgKind::Text}},
             Form::Sync,
             [](AppHandle& handle, const Caller& caller, const Args& args) {
               return null_reply(notification_popup_quick_reply(handle, caller.window_label, args.text(0)));
             }});
}

}  // namespace varneo::notifications
