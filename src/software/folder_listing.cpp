#include "software/folder_listing.h"

#include <utility>
#include <vector>

#include "common/text.h"
#include "workspace/file_system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace varneo::software {

namespace fs = std::filesystem;

namespace {

EntryKind kind_following_links(const fs::path& path) {
  const auto meta = workspace::file_metadata(path);
  if (!meta) return EntryKind::Other;
  switch (meta->kind) {
    case workspace::FileKind::Regular:
      return EntryKind::File;
    case workspace::FileKind::Directory:
      return EntryKind::Folder;
    default:
      return EntryKind::Other;
  }
}

}  // namespace

#ifdef _WIN32

bool list_folder(const fs::path& folder, const std::function<bool(const FolderEntry&)>& visit) {
  WIN32_FIND_DATAW data;
  const fs::path pattern = folder / L"*";
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  FolderEntry entry;
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    entry.path = folder / fs::path(std::wstring(name));
    entry.name = workspace::native_path_text(fs::path(std::wstring(name)));
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      entry.kind = kind_following_links(entry.path);
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      entry.kind = EntryKind::Folder;
    else
      entry.kind = EntryKind::File;
    if (!visit(entry)) break;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

#else

bool list_folder(const fs::path& folder, const std::function<bool(const FolderEntry&)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  FolderEntry entry;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    entry.name.assign(name);
    entry.path = folder / entry.name;
    switch (d->d_type) {
      case DT_REG:
        entry.kind = EntryKind::File;
        break;
      case DT_DIR:
        entry.kind = EntryKind::Folder;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        entry.kind = kind_following_links(entry.path);
        break;
      default:
        entry.kind = EntryKind::Other;
    }
    if (!visit(entry)) break;
  }
  ::closedir(dir);
  return true;
}

#endif

std::optional<fs::path> find_executable_below(const fs::path& start, std::string_view wanted,
                                              std::uint32_t depth_limit) {
  if (!workspace::directory_exists(start)) return std::nullopt;
  std::vector<std::pair<fs::path, std::uint32_t>> stack;
  stack.emplace_back(start, 0);
  std::optional<fs::path> found;
  while (!stack.empty() && !found) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    list_folder(folder, [&](const FolderEntry& entry) {
      if (entry.kind == EntryKind::File) {
        if (entry.name.size() == wanted.size() && text::iequals_ascii(entry.name, wanted) &&
            text::is_valid_utf8(entry.name)) {
          found = entry.path;
          return false;
        }
      } else if (entry.kind == EntryKind::Folder && depth < depth_limit) {
        stack.emplace_back(entry.path, depth + 1);
      }
      return true;
    });
  }
  return found;
}

}  // namespace varneo::software
