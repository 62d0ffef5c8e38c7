#pragma once

#include <filesystem>

#include "common/env.hpp"

namespace quorvel::sync {

// A Markdown file ("md", case-sensitive, so conflict copies count too) with no hidden name
// anywhere in its whole path: baseline copies, temporary files of editors and of the import, and
// a folder watched below a hidden folder are all left alone.
bool counts_as_note_file(const std::filesystem::path& path);

// Whether a change reaches the watch loop: one of its paths is a note file, or the watched
// folder itself was removed or moved away.
bool passes_watch_filter(const FolderChange& change, const std::filesystem::path& root);

}  // namespace quorvel::sync
