#pragma once

// Unpredictable bytes from the operating system's random source, for values
// that nothing outside this program may guess: a run's answer token, names
// of files that nobody may plant a link at beforehand.

#include <cstddef>
#include <string>

#include "common/result.h"

namespace varneo::platform {

// count bytes (getrandom on Linux, BCryptGenRandom on Windows); the error is
// the OS error text.
Result<std::string> system_random_bytes(std::size_t count);

// Lower-case hex of count random bytes.
Result<std::string> random_hex(std::size_t count);

}  // namespace varneo::platform
