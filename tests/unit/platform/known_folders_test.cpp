// Known folders, the executable's path, the environment and OS error texts of
// the build's providers.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/instance_lock.h"
#include "platform/os_error.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace varneo::platform {
namespace {

class KnownFoldersTest : public ::testing::Test {
 protected:
  std::unique_ptr<NativePlatform> native = make_native_platform();
  KnownFolders& folders = *native->ports().folders;
  Environment& env = *native->ports().env;
};

TEST_F(KnownFoldersTest, ExecutablePathIsThisTestProgram) {
  auto exe = folders.executable_path();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
#ifdef _WIN32
  EXPECT_EQ(exe->filename(), "platform_tests.exe");
#else
  EXPECT_EQ(exe->filename(), "platform_tests");
#endif
  EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
}

// Whatever the current folder (a start from the Run key has the system
// folder there), the lock is the same absolute path in the user's folder.
TEST_F(KnownFoldersTest, SingleInstanceLockIgnoresTheCurrentFolder) {
  namespace fs = std::filesystem;
  Platform& ports = native->ports();
  const fs::path before = fs::current_path();
#ifdef _WIN32
  const fs::path expected_folder = folders.local_app_data().value();
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  const fs::path elsewhere(std::wstring(system, n));
#else
  const fs::path runtime = fs::temp_directory_path() / ("varneo-runtime-" + std::to_string(::getpid()));
  fs::create_directories(runtime);
  const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved =
      old_runtime ? std::optional<std::string>(old_runtime) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const fs::path expected_folder = runtime;
  const fs::path elsewhere = "/";
#endif
  const auto here = single_instance_lock_path("site.pellmar.varneo-u-instance", ports);
  fs::current_path(elsewhere);
  const auto there = single_instance_lock_path("site.pellmar.varneo-u-instance", ports);
  fs::current_path(before);
  ASSERT_TRUE(here) << here.error();
  ASSERT_TRUE(there) << there.error();
  EXPECT_EQ(*here, *there);
  EXPECT_TRUE(here->is_absolute());
  EXPECT_EQ(here->parent_path(), expected_folder);
  EXPECT_EQ(here->filename(), "site.pellmar.varneo-u-instance.lock");
#ifndef _WIN32
  // Without a runtime folder: the temporary folder.
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(single_instance_lock_path("n", ports).value().parent_path(), fs::temp_directory_path());
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  fs::remove_all(runtime);
#endif
}

#ifdef _WIN32
TEST_F(KnownFoldersTest, AppDataFoldersAreTheUsersKnownFolders) {
  auto roaming = folders.roaming_app_data();
  auto local = folders.local_app_data();
  ASSERT_TRUE(roaming) << roaming.error();
  ASSERT_TRUE(local) << local.error();
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_NE(*roaming, *local);
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(local->filename(), "Local");
}

TEST_F(KnownFoldersTest, VariableNamesIgnoreCase) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VARNEO_TEST_VARIABLE", L"C:\\Program Files (x86)"));
  EXPECT_EQ(env.get("varneo_test_variable"), "C:\\Program Files (x86)");
  EXPECT_EQ(env.get("Varneo_Test_Variable"), "C:\\Program Files (x86)");
  EXPECT_EQ(env.get("VARNEO_NO_SUCH_VARIABLE"), std::nullopt);
  const wchar_t unpaired[] = {L'a', 0xD800, 0};
  ASSERT_TRUE(SetEnvironmentVariableW(L"VARNEO_TEST_VARIABLE", unpaired));
  EXPECT_EQ(env.get("VARNEO_TEST_VARIABLE"), std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariableW(L"VARNEO_TEST_VARIABLE", L""));
  EXPECT_EQ(env.get("VARNEO_TEST_VARIABLE"), "");
}

TEST(OsErrorTextTest, SystemMessageThenTheCode) {
  for (const int code : {2, 5, 13, 1168}) {
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ') << text;
  }
  EXPECT_EQ(invalid_data_error(), 13);  // ERROR_INVALID_DATA
}
#else
TEST_F(KnownFoldersTest, AppDataFoldersFollowTheXdgVariables) {
  ::setenv("HOME", "/home/artist", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  ::setenv("XDG_DATA_HOME", "/tmp/data", 1);
  EXPECT_EQ(folders.roaming_app_data().value(), "/tmp/cfg");
  EXPECT_EQ(folders.local_app_data().value(), "/tmp/data");
  // Unset, empty or relative values fall back to the standard defaults.
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(folders.roaming_app_data().value(), "/home/artist/.config");
  EXPECT_EQ(folders.local_app_data().value(), "/home/artist/.local/share");
  ::setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(folders.local_app_data().value(), "/home/artist/.local/share");
}

TEST_F(KnownFoldersTest, VariablesThatAreNotUtf8AreAbsent) {
  ::setenv("VARNEO_TEST_VARIABLE", "caf\xC3\xA9", 1);
  EXPECT_EQ(env.get("VARNEO_TEST_VARIABLE"), "caf\xC3\xA9");
  ::setenv("VARNEO_TEST_VARIABLE", "caf\xE9", 1);
  EXPECT_EQ(env.get("VARNEO_TEST_VARIABLE"), std::nullopt);
  EXPECT_EQ(env.get("VARNEO_NO_SUCH_VARIABLE"), std::nullopt);
}

TEST(OsErrorTextTest, StrerrorThenTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(invalid_data_error()), "Bad message (os error 74)");
}
#endif

}  // namespace
}  // namespace varneo::platform
