/*
 * Registers the three Blender Inputs commands in the command table, each declaring its argument
 * names and kinds and running as an async blocking job. Each body reads its arguments by position,
 * in the order the .args list declares them, and hands them to the matching operation; a failure
 * returns its error text. Success becomes JSON: the inspect data with sorted keys, null for
 * unlink, and the serialised link result for link.
 */
#include "blender_inputs/blender_input_commands.h"

#include "blender_inputs/blender_input_operations.h"
#include "commands/command.h"

namespace varneo::blender_inputs {

void register_blender_inputs_commands(commands::CommandTable& table) {
  using commands::ArgKind;
  // A job that ends abnormally answers the runtime's description alone.
  table.add({
      .name = "inspect_task_blender_inputs",
      .args = {{"projectId", ArgKind::Text},
               {"taskId", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        // Positions follow the .args list: 0 projectId, 1 taskId, 2 requiredVersion; reordering
        // that list without these indexes would swap the values.
        auto data = inspect_blender_inputs(handle, args.text(0), args.text(1), args.optional_text(2));
        if (!data) return fail(data.error());
        // to_sorted_json writes object keys in byte order, so equal inspect data always produces
        // the same text.
        return commands::JsonText{to_sorted_json(*data)};
      },
  });
  table.add({
      .name = "open_task_with_blender_input_unlink",
      .args = {{"projectId", ArgKind::Text},
               {"taskId", ArgKind::Text},
               {"inputId", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        auto done =
            unlink_blender_input(handle, args.text(0), args.text(1), args.text(2), args.optional_text(3));
        if (!done) return fail(done.error());
        // Unlink answers JSON null: its effect is the unsaved change left open in Blender, so
        // there is no data to return.
        return commands::json_null();
      },
  });
  table.add({
      .name = "open_task_with_blender_input_link",
      .args = {{"projectId", ArgKind::Text},
               {"taskId", ArgKind::Text},
               {"inputId", ArgKind::Text},
               {"publishFileId", ArgKind::Text},
               {"sourceRelativePath", ArgKind::Text},
               {"collectionName", ArgKind::Text},
               {"requiredVersion", ArgKind::OptionalText},
               {"expectedMd5", ArgKind::Text},
               {"versionNumber", ArgKind::U32}},
      .form = commands::Form::AsyncBlocking,
      .body = [](commands::AppHandle& handle, const commands::Caller&,
                 const commands::Args& args) -> commands::Reply {
        // The designated initialisers must follow the member order of BlenderInputLinkRequest;
        // index 8 is read as U32 to match its ArgKind, and a version number of 0 is refused later
        // as a missing fingerprint.
        auto linked = link_blender_input(handle, {.project_id = args.text(0),
                                                  .task_id = args.text(1),
                                                  .input_id = args.text(2),
                                                  .publish_file_id = args.text(3),
                                                  .source_relative_path = args.text(4),
                                                  .collection_name = args.text(5),
                                                  .required_version = args.optional_text(6),
                                                  .expected_md5 = args.text(7),
                                                  .version_number = args.u32(8)});
        if (!linked) return fail(linked.error());
        return commands::JsonText{records::serialize_blender_input_link_result(*linked)};
      },
  });
}

}  // namespace varneo::blender_inputs
