#include "software/software_commands.h"

#include "commands/app_handle.h"
#include "commands/command.h"
#include "platform/platform.h"
#include "records/answer_records.h"
#include "software/software_detection.h"
#include "software/software_launch.h"
#include "software/software_resolution.h"

namespace varneo::software {

using commands::AppHandle;
using commands::ArgKind;
using commands::Args;
using commands::Caller;
using commands::CommandRow;
using commands::JsonText;
using commands::Reply;

namespace {

Reply answer_null(const Result<void>& result) {
  if (!result) return fail(result.error());
  return commands::json_null();
}

}  // namespace

void register_software_commands(commands::CommandTable& table) {
  table.add(
      CommandRow{"detect_software", {}, commands::Form::Sync, [](AppHandle& app, const Caller&, const Args&) {
                   return Reply{JsonText{records::to_json(detect_software(*app.platform->env))}};
                 }});
  table.add(CommandRow{"check_software_requirement",
                       {{"softwareId", ArgKind::Text}, {"requiredVersion", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) -> Reply {
                         auto check = check_software_requirement(*app.platform->env, args.text(0),
                                                                 args.optional_text(1));
                         if (!check) return fail(check.error());
                         return JsonText{records::to_json(*check)};
                       }});
  table.add(CommandRow{"launch_software",
                       {{"softwareId", ArgKind::Text}, {"requiredVersion", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer_null(
                             launch_software(*app.platform, args.text(0), args.optional_text(1)));
                       }});
  table.add(CommandRow{"pick_and_open_file",
                       {{"softwareId", ArgKind::Text}, {"requiredVersion", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) -> Reply {
                         auto opened = pick_and_open_file(*app.platform, args.text(0), args.optional_text(1));
                         if (!opened) return fail(opened.error());
                         if (!*opened) return commands::json_null();
                         return JsonText{records::to_json(**opened)};
                       }});
  table.add(CommandRow{"open_official_software_download",
                       {{"softwareId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer_null(open_official_software_download(*app.platform, args.text(0)));
                       }});
}

}  // namespace varneo::software
