#include <windows.h>
// After windows.h, which defines the types they use.
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>

#include "platform/os_error.h"
#include "platform/system_random.h"

namespace varneo::platform {

Result<std::string> system_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - done, 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk,
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return fail(os_error_text(static_cast<int>(RtlNtStatusToDosError(status))));
    done += chunk;
  }
  return out;
}

}  // namespace varneo::platform
