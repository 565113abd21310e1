#include "blender/blender_commands.h"
#include "blender_inputs/blender_input_commands.h"
#include "commands/command.h"
#include "commands/shell_commands.h"
#include "notifications/notification_commands.h"
#include "software/software_commands.h"
#include "software/work_file_provisioning.h"
#include "startup/startup_commands.h"
#include "updates/update_check.h"
#include "upload/upload_commands.h"
#include "workspace/workspace_commands.h"

namespace varneo::commands {

void CommandTable::add(CommandRow row) {
  rows_.push_back(std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  for (const auto& row : rows_)
    if (row.name == name) return &row;
  return nullptr;
}

CommandTable build_command_table() {
  CommandTable table;
  // One line per subsystem: register_<subsystem>_commands(table);
  register_shell_commands(table);
  startup::register_startup_commands(table);
  updates::register_updates_commands(table);
  workspace::register_workspace_commands(table);
  upload::register_upload_commands(table);
  software::register_software_commands(table);
  software::register_provisioning_commands(table);
  blender::register_blender_commands(table);
  notifications::register_notifications_commands(table);
  blender_inputs::register_blender_inputs_commands(table);
  return table;
}

}  // namespace varneo::commands
