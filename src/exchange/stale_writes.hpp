#pragma once

#include <string>
#include <string_view>

// The temporary files through which every file of an exchange folder is replaced. A kill between
// writing one and renaming it into place leaves it behind, holding note text; the next export or
// import of the folder removes it, as nothing else of ours writes there meanwhile (both hold the
// vault lock).
namespace quorvel::exchange {

// A fresh name of that kind: hidden, so neither the import's walk nor a folder watch takes the
// file for a note.
std::string new_write_name();

// Whether `name` is such a temporary name.
bool is_write_name(std::string_view name);

// Removes the temporary files left in one folder (not below it); regular files only.
void remove_stale_writes(int folder);

}  // namespace quorvel::exchange
