#include "blender/blender_commands.h"

#include "blender/blender_work_file.h"
#include "blender/publish_collections.h"
#include "commands/command.h"

namespace varneo::blender {

void register_blender_commands(commands::CommandTable& table) {
  using commands::ArgKind;
  table.add({
      .name = "provision_blender_task_work_file",
      .args = {{"projectId", ArgKind::Text},
               {"taskId", ArgKind::Text},
               {"relativePath", ArgKind::Text},
               {"fileName", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText},
               {"template", ArgKind::OptionalTemplate}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        auto info = create_blender_work_file(handle, args.text(0), args.text(1), args.text(2), args.text(3),
                                             args.optional_text(4), args.optional_template(5));
        if (!info) return fail(info.error());
        return commands::JsonText{records::to_json(*info)};
      },
      .abort_text = kBlenderCreationAbortedText,
  });
  table.add({
      .name = "inspect_blender_publish_collections",
      .args = {{"projectId", ArgKind::Text},
               {"relativePath", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        auto collections =
            read_publish_collections(handle, args.text(0), args.text(1), args.optional_text(2));
        if (!collections) return fail(collections.error());
        return commands::JsonText{records::to_json(*collections)};
      },
      .abort_text = kInspectionAbortedText,
  });
}

}  // namespace varneo::blender
