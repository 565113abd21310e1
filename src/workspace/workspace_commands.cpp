#include "workspace/workspace_commands.h"

#include "commands/command.h"
#include "records/answer_records.h"
#include "records/registry_records.h"
#include "workspace/desktop_accounts.h"
#include "workspace/drive_root_discovery.h"
#include "workspace/linked_files.h"
#include "workspace/project_drive_roots.h"
#include "workspace/task_file_links.h"

namespace varneo::workspace {

using commands::AppHandle;
using commands::ArgKind;
using commands::Args;
using commands::Caller;
using commands::CommandRow;
using commands::JsonText;
using commands::Reply;

namespace {

template <class T>
Reply answer(const Result<T>& result) {
  if (!result) return fail(result.error());
  if constexpr (requires { records::to_json_or_null(*result); })
    return JsonText{records::to_json_or_null(*result)};
  else
    return JsonText{records::to_json(*result)};
}

Reply answer_null(const Result<void>& result) {
  if (!result) return fail(result.error());
  return commands::json_null();
}

}  // namespace

void register_workspace_commands(commands::CommandTable& table) {
  table.add(CommandRow{"get_project_drive_root",
                       {{"projectId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(get_project_drive_root(app, args.text(0)));
                       }});
  table.add(CommandRow{"pick_project_drive_root",
                       {{"projectId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(pick_project_drive_root(app, args.text(0)));
                       }});
  // discover_project_drive_root_blocking: the whole discovery, repair
  // included, on one worker of the blocking pool while the page's call waits.
  table.add(CommandRow{
      .name = "discover_project_drive_root",
      .args = {{"projectId", ArgKind::Text},
               {"projectFolderName", ArgKind::Text},
               {"projectsRootFolderName", ArgKind::OptionalText}},
      .form = commands::Form::AsyncBlocking,
      .body =
          [](AppHandle& app, const Caller&, const Args& args) {
            const auto& root_name = args.optional_text(2);
            return answer(locate_project_drive_root(
                app, args.text(0), args.text(1),
                root_name ? std::optional<std::string_view>(*root_name) : std::nullopt));
          },
      .abort_text = kDriveDiscoveryAbortedText,
  });
  table.add(CommandRow{
      "list_task_file_links", {}, commands::Form::Sync, [](AppHandle& app, const Caller&, const Args&) {
        return answer(list_task_file_links(app));
      }});
  table.add(CommandRow{"unlink_task_file",
                       {{"taskId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer_null(unlink_task_file(app, args.text(0)));
                       }});
  table.add(CommandRow{"link_task_file_from_project_relative_path",
                       {{"projectId", ArgKind::Text},
                        {"taskId", ArgKind::Text},
                        {"softwareId", ArgKind::Text},
                        {"relativePath", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(link_task_file_from_project_relative_path(
                             app, args.text(0), args.text(1), args.text(2), args.text(3)));
                       }});
  table.add(CommandRow{"refresh_task_file_project_relative_path",
                       {{"projectId", ArgKind::Text}, {"taskId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(
                             refresh_task_file_project_relative_path(app, args.text(0), args.text(1)));
                       }});
  table.add(CommandRow{"open_task_file",
                       {{"taskId", ArgKind::Text}, {"requiredVersion", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(open_task_file(app, args.text(0), args.optional_text(1)));
                       }});
  table.add(CommandRow{"show_task_file_in_explorer",
                       {{"taskId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(show_task_file_in_explorer(app, args.text(0)));
                       }});
  table.add(CommandRow{"pick_and_link_task_file",
                       {{"taskId", ArgKind::Text},
                        {"softwareId", ArgKind::Text},
                        {"requiredVersion", ArgKind::OptionalText},
                        {"projectId", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(pick_and_link_task_file(app, args.text(0), args.text(1),
                                                               args.optional_text(2), args.optional_text(3)));
                       }});
  table.add(CommandRow{"open_project_version_file",
                       {{"projectId", ArgKind::Text},
                        {"softwareId", ArgKind::Text},
                        {"relativePath", ArgKind::Text},
                        {"requiredVersion", ArgKind::OptionalText}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(open_project_version_file(app, args.text(0), args.text(1),
                                                                 args.text(2), args.optional_text(3)));
                       }});
  table.add(CommandRow{"remember_desktop_account",
                       {{"accountId", ArgKind::Text},
                        {"email", ArgKind::Text},
                        {"displayName", ArgKind::Text},
                        {"avatarUrl", ArgKind::OptionalText},
                        {"refreshToken", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer_null(remember_desktop_account(app, args.text(0), args.text(1),
                                                                     args.text(2), args.optional_text(3),
                                                                     args.text(4)));
                       }});
  table.add(CommandRow{"list_desktop_accounts",
                       {},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args&) -> Reply {
                         auto accounts = list_desktop_accounts(app);
                         if (!accounts) return fail(accounts.error());
                         return JsonText{records::serialize_desktop_account_records(*accounts)};
                       }});
  table.add(CommandRow{"forget_desktop_account",
                       {{"accountId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer_null(forget_desktop_account(app, args.text(0)));
                       }});
  table.add(CommandRow{"load_desktop_account_refresh_token",
                       {{"accountId", ArgKind::Text}},
                       commands::Form::Sync,
                       [](AppHandle& app, const Caller&, const Args& args) {
                         return answer(load_desktop_account_refresh_token(app, args.text(0)));
                       }});
}

}  // namespace varneo::workspace
