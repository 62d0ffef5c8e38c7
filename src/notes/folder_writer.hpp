#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errors/cmd_error.hpp"
#include "vault/session.hpp"

namespace quorvel::notes {

// Every folder of the vault is written here, whichever path names it: the folder commands, the
// import of an exchange folder and the web pull. The caller holds the vault lock.

// The name a folder is given by the user or by a directory: trimmed of white space; refused with
// "folder name required" when nothing is left and with "folder name too long (at most 1000
// characters)" above the cap.
CmdResult<std::string> checked_folder_name(std::string_view name);

// Makes a folder of the checked name after the last folder under the parent (the root when
// none) and returns its id.
CmdResult<std::string> create_named_folder(vault::VaultSession& session, std::string_view name,
                                           const std::optional<std::string>& parent_id, std::int64_t now);

// Gives the folder the checked name. An id without a folder changes nothing and is no error.
CmdResult<void> rename_named_folder(vault::VaultSession& session, std::string_view id, std::string_view name,
                                    std::int64_t now);

// A folder as the web service holds it, written under its id with its name as it comes, so that
// the next push sends it back unchanged: made when missing, renamed and moved otherwise.
CmdResult<void> write_pulled_folder(vault::VaultSession& session, std::string_view id, std::string_view name,
                                    const std::optional<std::string>& parent_id, std::int64_t now);

// The folders a walk over a tree of directories files its notes under, by (parent, name), made
// when missing; one per walk, kept up to date with the folders it makes (the walk holds the vault
// lock, so nothing else adds any). Each directory is named by checked_folder_name's rule; a
// directory whose name that rule refuses gets no folder of its own, and its notes go to the folder
// above. Names that are not UTF-8 are read with replacement characters.
class FolderChain {
 public:
  explicit FolderChain(vault::VaultSession& session) : session_(session) {}

  // The folder of the directory whose place below the top is `components` (none for the top),
  // with every missing folder above it made at `now`, all in one transaction.
  CmdResult<std::optional<std::string>> folder_for(const std::vector<std::string>& components, std::int64_t now);

 private:
  // A component of the last call and the folder it led to (none while only refused names led).
  struct Link {
    std::string component;
    std::optional<std::string> id;
  };

  vault::VaultSession& session_;
  bool loaded_ = false;
  std::vector<Link> chain_;
  std::unordered_map<std::string, std::string> by_place_;
};

}  // namespace quorvel::notes
