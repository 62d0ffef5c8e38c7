#include "sync/auto/watch_filter.hpp"

#include "exchange/names.hpp"

namespace quorvel::sync {

bool counts_as_note_file(const std::filesystem::path& path) {
  if (path.extension() != ".md") return false;
  for (const auto& component : path) {
    const std::string& name = component.native();
    // A name that is not valid UTF-8 is not read as hidden.
    if (!name.empty() && name.front() == '.' && exchange::is_valid_utf8(name)) return false;
  }
  return true;
}

bool passes_watch_filter(const FolderChange& change, const std::filesystem::path& root) {
  for (const auto& path : change.paths) {
    if (path == root || counts_as_note_file(path)) return true;
  }
  return false;
}

}  // namespace quorvel::sync
