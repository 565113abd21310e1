/*
 * Checks the workspace's file-move helpers against real temporary folders. Each test runs every
 * move in ways() and looks at both the returned result and what is left on disk. Failures are
 * matched by the trailing "(os error N)" of the error text, so these tests depend on that format.
 * os_error_code reads the number and is_taken_target_code judges it. move_new_file_into_place is
 * also tried alone for removing its source on failure. On Windows, HeldNewFile keeps a handle open
 * without delete sharing, and another thread releases it, so the tests can see that call wait for
 * the holder or give up.
 */
#include "workspace/file_moves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "workspace_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace varneo::workspace {
namespace {

using varneo::testing::read_bytes;
using varneo::testing::TempDir;
using varneo::testing::write_bytes;
namespace fs = std::filesystem;

using Move = std::function<Result<void>(const fs::path&, const fs::path&)>;

// Pairs a label for SCOPED_TRACE with the move under test, so a failing assertion says which way
// failed.
struct Way {
  const char* name;
  Move move;
};

// The no-replace move, and on Linux also the link-then-unlink way it takes
// where the file system refuses the no-replace rename.
std::vector<Way> ways() {
  std::vector<Way> out{{"move_file_no_replace", move_file_no_replace}};
#ifndef _WIN32
  // Only non-Windows builds add the link-based way, so each test loop runs twice there and once on
  // Windows.
  out.push_back({"move_file_by_link", move_file_by_link});
#endif
  return out;
}

// N from a text ending "(os error N)", -1 when it has no such end.
int os_error_code(const std::string& text) {
  // rfind takes the last marker, so an earlier "(os error" quoted in the message does not count.
  // For "rename failed (os error 17)", at + 10 skips the ten characters of "(os error " and stoi
  // reads 17, stopping at the ")".
  const auto at = text.rfind("(os error ");
  // Text without the marker or the closing ")" gives -1, which no assertion here accepts as a real
  // code.
  if (at == std::string::npos || !text.ends_with(")")) return -1;
  return std::stoi(text.substr(at + 10));
}

// Windows may report either code for an existing target, so both are accepted; elsewhere only
// EEXIST.
bool is_taken_target_code(int code) {
#ifdef _WIN32
  return code == 80 || code == 183;  // ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS
#else
  return code == EEXIST;
#endif
}

TEST(FileMoves, MovesTheFileWithItsBytesIntoAnotherFolder) {
  for (const auto& way : ways()) {
    SCOPED_TRACE(way.name);
    TempDir temp;
    // The bytes hold a NUL, CR/LF and 0xFF, so any change to the content would show. The explicit
    // length 12 keeps the embedded NUL. The name has a space and an é to exercise non-ASCII paths.
    const std::string bytes("Work\0File\r\n\xFF", 12);
    write_bytes(temp.path() / "nested" / "shot é.blend", bytes);
    fs::create_directories(temp.path() / "real");
    const auto moved =
        way.move(temp.path() / "nested" / "shot é.blend", temp.path() / "real" / "shot é.blend");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_FALSE(fs::exists(temp.path() / "nested" / "shot é.blend"));
    EXPECT_EQ(read_bytes(temp.path() / "real" / "shot é.blend"), bytes);
  }
}

TEST(FileMoves, ATakenTargetIsKeptByteForByteAndTheSourceStays) {
  for (const auto& way : ways()) {
    SCOPED_TRACE(way.name);
    TempDir temp;
    const fs::path from = temp.path() / "from.blend";
    const fs::path to = temp.path() / "to.blend";
    write_bytes(from, "moving");
    // Someone else's file, put there after any check the caller made.
    write_bytes(to, std::string("theirs\0", 7));
    // The move must fail rather than replace, and the target and the source must both keep their
    // bytes.
    const auto moved = way.move(from, to);
    ASSERT_FALSE(moved);
    EXPECT_TRUE(is_taken_target_code(os_error_code(moved.error()))) << moved.error();
    EXPECT_EQ(read_bytes(to), std::string("theirs\0", 7));
    EXPECT_EQ(read_bytes(from), "moving");

    // A folder at the target is not replaced either (the code differs by system).
    fs::create_directories(temp.path() / "folder");
    // Moving onto a folder must fail too; any OS code is accepted here because it differs by
    // system.
    const auto onto_folder = way.move(from, temp.path() / "folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_NE(os_error_code(onto_folder.error()), -1) << onto_folder.error();
    EXPECT_TRUE(fs::is_directory(temp.path() / "folder"));
    EXPECT_EQ(read_bytes(from), "moving");
  }
}

TEST(FileMoves, AMissingSourceOrTargetFolderIsTheOsError) {
  for (const auto& way : ways()) {
    SCOPED_TRACE(way.name);
    TempDir temp;
    const auto missing = way.move(temp.path() / "gone.blend", temp.path() / "to.blend");
    ASSERT_FALSE(missing);
    EXPECT_EQ(os_error_code(missing.error()), 2) << missing.error();  // ENOENT, ERROR_FILE_NOT_FOUND
    EXPECT_FALSE(fs::exists(temp.path() / "to.blend"));

    write_bytes(temp.path() / "from.blend", "x");
    // A target whose parent folder is missing fails with some OS code, and the source keeps its
    // bytes.
    const auto no_folder = way.move(temp.path() / "from.blend", temp.path() / "absent" / "to.blend");
    ASSERT_FALSE(no_folder);
    EXPECT_NE(os_error_code(no_folder.error()), -1) << no_folder.error();
    EXPECT_EQ(read_bytes(temp.path() / "from.blend"), "x");
  }
}

// Unlike the plain moves, move_new_file_into_place deletes its source when the target is taken.
// The second call shows the same source going to a free name.
TEST(FileMoves, ANewFileThatCannotBePutInPlaceIsRemovedAndTheTargetKept) {
  TempDir temp;
  const fs::path from = temp.path() / ".varneo-0123456789abcdef.tmp";
  const fs::path to = temp.path() / "to.blend";
  write_bytes(from, "new");
  write_bytes(to, "theirs");
  const auto moved = move_new_file_into_place(from, to);
  ASSERT_FALSE(moved);
  EXPECT_TRUE(is_taken_target_code(os_error_code(moved.error()))) << moved.error();
  EXPECT_EQ(read_bytes(to), "theirs");
  EXPECT_FALSE(fs::exists(from));

  // Written again because the failed call above removed it.
  write_bytes(from, "new");
  ASSERT_TRUE(move_new_file_into_place(from, temp.path() / "free.blend"));
  EXPECT_EQ(read_bytes(temp.path() / "free.blend"), "new");
}

#ifdef _WIN32
// The OS code expected when a move meets a file someone holds open.
constexpr int kSharingViolation = 32;

// A new file "new.blend" that another program opened without delete sharing,
// as a sync client or a scanner opens a new file; let go by release() or at
// the end.
class HeldNewFile {
 public:
  HeldNewFile() {
    write_bytes(from, "new");
    // Read and write sharing without delete sharing makes a rename of the file fail while this
    // handle is open.
    h_ = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h_, INVALID_HANDLE_VALUE) << "the file was not held: the test shows nothing";
  }
  ~HeldNewFile() { release(); }
  // Resetting h_ lets the destructor and release_after both call this without closing the handle
  // twice.
  void release() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  // Lets go from another thread after the pause.
  std::thread release_after(std::chrono::milliseconds pause) {
    // The thread captures this, so each test joins it before the HeldNewFile is destroyed.
    return std::thread([this, pause] {
      std::this_thread::sleep_for(pause);
      release();
    });
  }

  // Declared in this order so temp exists before from and to are built from its path.
  TempDir temp;
  const fs::path from = temp.path() / "new.blend";
  const fs::path to = temp.path() / "to.blend";

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// First proves the hold blocks a plain move with a sharing violation. Then
// move_new_file_into_place, using its default bound, must keep trying until the handle is closed
// 300 ms later; it only passes if that bound is longer than the pause.
TEST(FileMoves, AHeldNewFileIsMovedOnceItsHolderLetsGo) {
  HeldNewFile file;
  const auto at_once = move_file_no_replace(file.from, file.to);
  ASSERT_FALSE(at_once) << "a held file moved at once: the test shows nothing";
  EXPECT_EQ(os_error_code(at_once.error()), kSharingViolation) << at_once.error();

  std::thread release = file.release_after(std::chrono::milliseconds(300));
  const auto moved = move_new_file_into_place(file.from, file.to);
  release.join();
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_bytes(file.to), "new");
  EXPECT_FALSE(fs::exists(file.from));
}

TEST(FileMoves, AFileHeldPastTheBoundReportsTheSharingViolation) {
  HeldNewFile file;
  // The 250 ms bound runs out while the handle is still open, so the sharing violation is
  // returned. The source stays because a held file cannot be deleted either.
  const auto moved = move_new_file_into_place(file.from, file.to, std::chrono::milliseconds(250));
  ASSERT_FALSE(moved);
  EXPECT_EQ(os_error_code(moved.error()), kSharingViolation) << moved.error();
  EXPECT_FALSE(fs::exists(file.to));
  file.release();
  EXPECT_EQ(read_bytes(file.from), "new") << "a held file cannot be removed either";
}

// The target is taken and the source is held. The move fails, and the removal of the source must
// wait for the release 300 ms later instead of leaving the file behind.
TEST(FileMoves, TheRemovalAfterAFailedMoveWaitsForTheHolder) {
  HeldNewFile file;
  write_bytes(file.to, "theirs");
  std::thread release = file.release_after(std::chrono::milliseconds(300));
  const auto moved = move_new_file_into_place(file.from, file.to);
  release.join();
  ASSERT_FALSE(moved);
  EXPECT_EQ(read_bytes(file.to), "theirs");
  EXPECT_FALSE(fs::exists(file.from)) << "the held file was left behind";
}
#endif

}  // namespace
}  // namespace varneo::workspace
