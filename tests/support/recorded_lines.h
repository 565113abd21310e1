#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace varneo::testing {

// The complete lines of a log that programs started by a test append to,
// once there are at least `wanted` (or after ten seconds, as they are).
inline std::vector<std::string> recorded_lines(const std::filesystem::path& log, std::size_t wanted = 1) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    lines.clear();
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    if (lines.size() >= wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}

}  // namespace varneo::testing
