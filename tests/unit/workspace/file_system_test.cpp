// Folder creation and whole-file replacement: who may read what is made, and
// what a save does with whatever already lies at its temporary name.

#include "workspace/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "workspace_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varneo::workspace {
namespace {

using varneo::testing::error_of;
using varneo::testing::read_bytes;
using varneo::testing::TempDir;
using varneo::testing::write_bytes;
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr std::string_view kFileExists = "(os error 80)";  // ERROR_FILE_EXISTS
#else
constexpr std::string_view kFileExists = "(os error 17)";  // EEXIST

unsigned mode_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The usual umask for the test's length.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(FileSystem, ModesFollowTheAccessAskedFor) {
  Umask mask(022);
  TempDir temp;
  ASSERT_EQ(error_of(create_folder_with_parents(temp.path() / "drive" / "shot")), "");
  ASSERT_EQ(error_of(create_folder_with_parents(temp.path() / "usual" / "own", Access::OwnerOnly)), "");
  ASSERT_EQ(error_of(replace_file(temp.path() / "drive" / "shot" / "a.blend", "x")), "");
  ASSERT_EQ(error_of(replace_file(temp.path() / "usual" / "own" / "r.json", "{}", Access::OwnerOnly)), "");
  // An existing folder keeps its mode whatever is asked.
  fs::create_directory(temp.path() / "kept");
  ::chmod((temp.path() / "kept").c_str(), 0750);
  ASSERT_EQ(error_of(create_folder_with_parents(temp.path() / "kept", Access::OwnerOnly)), "");

  const std::pair<fs::path, unsigned> cases[] = {
      {"drive", 0755}, {"drive/shot", 0755}, {"drive/shot/a.blend", 0644},
      {"usual", 0755}, {"usual/own", 0700},  {"usual/own/r.json", 0600},
      {"kept", 0750},
  };
  for (const auto& [relative, mode] : cases)
    EXPECT_EQ(mode_of(temp.path() / relative), mode)
        << relative << " is 0" << std::oct << mode_of(temp.path() / relative);
}

// What a stale or planted entry at a save's temporary name could do before:
// the save wrote through a link to another file, and renamed the link over
// the target.
TEST(FileSystem, ReplaceNeverWritesThroughWhatLiesAtItsTemporaryName) {
  TempDir temp;
  const fs::path victim = temp.path() / "victim";
  const fs::path target = temp.path() / "registry.json";
  write_bytes(victim, "victim");
  write_bytes(target, "old");
  // Links at every name this process could have picked from its id and a
  // counter.
  for (int n = 0; n < 256; ++n)
    fs::create_symlink(victim, temp.path() / (".registry.json." + std::to_string(::getpid()) + "." +
                                              std::to_string(n) + ".tmp"));

  ASSERT_EQ(error_of(replace_file(target, "new")), "");
  EXPECT_EQ(read_bytes(victim), "victim");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_bytes(target), "new");
}
#endif

TEST(FileSystem, NewFileRefusesAnythingAlreadyAtItsName) {
  TempDir temp;
  const fs::path victim = temp.path() / "victim";
  write_bytes(victim, "victim");
  struct Case {
    std::string name;
    void (*plant)(const fs::path& at, const fs::path& victim);
  };
  const Case cases[] = {
      {"stale file", [](const fs::path& at, const fs::path&) { write_bytes(at, "stale"); }},
#ifndef _WIN32
      {"link to a file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
      {"dangling link",
       [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".none", at); }},
#endif
  };
  for (const auto& c : cases) {
    const fs::path at = temp.path() / c.name;
    c.plant(at, victim);
    const auto written = write_new_file(at, "new");
    ASSERT_FALSE(written) << c.name;
    EXPECT_NE(written.error().find(kFileExists), std::string::npos) << c.name << ": " << written.error();
  }
  EXPECT_EQ(read_bytes(temp.path() / "stale file"), "stale");
  EXPECT_EQ(read_bytes(victim), "victim");
  EXPECT_FALSE(fs::exists(victim.string() + ".none"));

  ASSERT_EQ(error_of(write_new_file(temp.path() / "fresh", "new")), "");
  EXPECT_EQ(read_bytes(temp.path() / "fresh"), "new");
}

}  // namespace
}  // namespace varneo::workspace
