#pragma once

namespace varneo::commands {
class CommandTable;
}

namespace varneo::blender_inputs {

// inspect_task_blender_inputs, open_task_with_blender_input_link and
// open_task_with_blender_input_unlink: each one job on the blocking pool.
void register_blender_inputs_commands(commands::CommandTable& table);

}  // namespace varneo::blender_inputs
