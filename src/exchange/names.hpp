#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// How notes and folders are named in an exchange folder.
namespace quorvel::exchange {

// A title or folder name as one path component: the ten characters NUL " * / : < > ? | \ become
// "-", white space goes from the start, white space and dots from the end. May be empty; a
// leading dot stays.
std::string sanitize_filename(std::string_view name);

// File systems refuse names beyond 255 bytes; a longer title or folder name is cut at a
// character boundary to this many bytes, which leaves room for an id suffix and ".md", so that
// one long title cannot fail the whole export.
inline constexpr std::size_t kMaxComponentBytes = 200;

// sanitize_filename, cut to kMaxComponentBytes, with a leading "." written as "-" so that the
// import, which passes over hidden names, reads the file back.
std::string component_name(std::string_view name);

struct FolderEntry {
  std::string name;
  std::optional<std::string> parent_id;
};
using FolderTable = std::unordered_map<std::string, FolderEntry>;

// The deepest number of folder names a path holds: the folder and twelve ancestors. Anything
// above is left out, which also ends a chain of parents that loops.
inline constexpr int kMaxFolderDepth = 12;

// The component names of the folder's ancestors and itself joined with "/", from the top; empty
// for an unknown folder id or a call deeper than kMaxFolderDepth.
std::string folder_path(const std::string& folder_id, const FolderTable& folders, int depth = 0);

// The note's file name without ".md": its title as a component name, or "note-" and the first eight
// characters of its id when that name is empty (a title of white space or dots).
std::string note_name(std::string_view title, std::string_view id);

// Whether an id can name a file by itself: not empty, no "/", "\" or NUL, no leading ".".
bool id_is_file_name_safe(std::string_view id);

bool is_valid_utf8(std::string_view bytes);

}  // namespace quorvel::exchange
