#pragma once

// The orders in which candidate install folders are tried: descending by
// lower-cased folder name, byte order (so "cc 2019" comes before "2025").

#include <algorithm>
#include <filesystem>
#include <vector>

namespace varneo::software {

bool install_dir_sorts_before(const std::filesystem::path& a, const std::filesystem::path& b);

// Stable: folders with equal keys keep the order in which they were collected.
void small_sort_install_dirs(std::vector<std::filesystem::path>& dirs);

// A stable sort under a strict "a stands before b": insertion for short lists
// (the usual case, a handful of installs), a merge sort otherwise.
template <class T, class Before>
void stable_sort_by(std::vector<T>& items, Before before) {
  constexpr std::size_t kInsertionLimit = 20;
  if (items.size() < 2) return;
  if (items.size() > kInsertionLimit) {
    std::stable_sort(items.begin(), items.end(), before);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && before(items[i], items[j - 1])) --j;
    if (j != i) std::rotate(items.begin() + j, items.begin() + i, items.begin() + i + 1);
  }
}

}  // namespace varneo::software
