#pragma once

namespace varneo::commands {
class CommandTable;
}

namespace varneo::blender {

// provision_blender_task_work_file and inspect_blender_publish_collections:
// each Blender run on the blocking pool.
void register_blender_commands(commands::CommandTable& table);

}  // namespace varneo::blender
