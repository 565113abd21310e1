#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/system_random.h"

namespace varneo::platform {

Result<std::string> system_random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::getrandom(out.data() + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace varneo::platform
