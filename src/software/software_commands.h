#pragma once

namespace varneo::commands {
class CommandTable;
}

namespace varneo::software {

// The page commands of the creative software: detection, the requirement
// check, launching, opening a picked file and the vendors' pages.
void register_software_commands(commands::CommandTable& table);

}  // namespace varneo::software
