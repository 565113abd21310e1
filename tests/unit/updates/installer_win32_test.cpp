// The Windows installer under Wine: the package is written to a private
// temporary folder, held against changes and started through the shell with
// the passive switch.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "test_files.h"
#include "updates/installer.h"

using namespace varneo::updates;
using varneo::updates::testing::read_file;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(UpdateInstallerWin32, WritesThePackageAndStartsItPassively) {
  const std::string package = read_file(VARNEO_PACKAGE_PROBE);
  ASSERT_TRUE(package.starts_with("MZ"));
  const fs::path report =
      fs::temp_directory_path() / ("varneo-probe-" + std::to_string(GetCurrentProcessId()));
  fs::remove(report);
  ASSERT_TRUE(SetEnvironmentVariableW(L"VARNEO_PROBE_REPORT", report.wstring().c_str()));

  auto installer = make_native_installer();
  auto started = installer->start(package, "passive");
  ASSERT_TRUE(started) << started.error();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(report)) << "the package was not started";
  auto lines = lines_of(read_file(report));
  ASSERT_EQ(lines.size(), 3u) << read_file(report);
  const fs::path started_file = lines[0];
  EXPECT_EQ(lines[1], "/passive");
  EXPECT_EQ(started_file.filename(), "Varneo-setup.exe");
  EXPECT_TRUE(started_file.parent_path().filename().string().starts_with("varneo-update-")) << lines[0];
  EXPECT_EQ(read_file(started_file), package);

  // Once the installer has ended (so its own image no longer pins the file),
  // the package is still held: nobody can write, replace or delete it.
  ASSERT_TRUE(lines[2].starts_with("pid ")) << lines[2];
  const DWORD pid = static_cast<DWORD>(std::stoul(lines[2].substr(4)));
  if (HANDLE probe = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
    WaitForSingleObject(probe, 30000);
    CloseHandle(probe);
  }
  HANDLE writer = CreateFileW(started_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD write_error = GetLastError();
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(write_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(started_file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const fs::path other = started_file.parent_path() / "other.exe";
  EXPECT_FALSE(MoveFileExW(started_file.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING));
  // Reading it stays allowed.
  EXPECT_EQ(read_file(started_file), package);

  installer.reset();
  fs::remove(report);
  EXPECT_TRUE(DeleteFileW(started_file.c_str())) << GetLastError();
  std::error_code ec;
  fs::remove_all(started_file.parent_path(), ec);
}

TEST(UpdateInstallerWin32, RefusesWhatItCannotStart) {
  auto installer = make_native_installer();
  auto unknown = installer->start("#!/bin/sh\necho not a Windows package\n", "passive");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "the update package is neither a Windows Installer package nor a Windows program");
  auto mode = installer->start("MZ", "quiet");
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error(), "the install mode `quiet` is not supported");
}
