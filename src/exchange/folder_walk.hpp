#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/cmd_error.hpp"

// The walk over a chosen folder's tree. Every folder is entered by name from the folder above
// it, never through a link, and the walk holds one folder open at a time whatever the depth:
// going back up it opens ".." of the folder it leaves and takes it only when it is the very
// folder it listed before (same device and inode), else it opens that folder again by name from
// the top. So a tree of any depth costs a few system calls per folder and cannot run the
// process out of descriptors.
namespace quorvel::exchange {

struct FolderWalkVisitor {
  // Whether to walk into the folder of this name.
  std::function<bool(std::string_view name)> enter;
  // A regular file (not a link) of the folder open at `folder_fd`, whose place below the top
  // is `components`. An error ends the walk with it.
  std::function<CmdResult<void>(int folder_fd, const std::vector<std::string>& components,
                                const std::string& name)>
      file;
};

// Lists `root` and the folders below it, each folder's files handed out as its listing yields
// them, before any folder below it is entered. A folder that cannot be opened or listed is
// passed over, and so is every entry that cannot be read.
CmdResult<void> walk_folder_tree(int root, const FolderWalkVisitor& visitor);

}  // namespace quorvel::exchange
