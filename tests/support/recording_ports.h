#pragma once

// Ports that record every start and every shell call before passing it on, so
// a test can see at once that a refused command started nothing, however slow
// a real start would have been.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths.h"
#include "platform/processes.h"
#include "platform/shell.h"

namespace varneo::testing {

class RecordingProcesses : public platform::Processes {
 public:
  explicit RecordingProcesses(platform::Processes& inner) : inner_(inner) {}
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec& launch) override {
    {
      std::lock_guard lock(mutex_);
      started_.push_back(path_to_utf8(launch.program));
    }
    return inner_.start(launch);
  }
  std::expected<bool, platform::ImageCheckError> is_image_running(std::string_view image_name) override {
    return inner_.is_image_running(image_name);
  }
  // The programs asked for, in order.
  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  platform::Processes& inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
};

// With no inner shell the calls are only recorded (under Wine, the real
// Explorer stays open holding the test's output pipe).
class RecordingShell : public platform::Shell {
 public:
  explicit RecordingShell(platform::Shell* inner = nullptr) : inner_(inner) {}
  Result<void> open_url(std::string_view url) override {
    record(std::string(url));
    return inner_ ? inner_->open_url(url) : Result<void>{};
  }
  Result<void> reveal_file(const std::filesystem::path& file) override {
    record("/select," + path_to_utf8(file));
    return inner_ ? inner_->reveal_file(file) : Result<void>{};
  }
  // "<url>" for each opened address, "/select,<path>" for each revealed file.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  platform::Shell* inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace varneo::testing
