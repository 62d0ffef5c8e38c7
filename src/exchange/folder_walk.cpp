#include "exchange/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "exchange/folder_fd.hpp"

namespace quorvel::exchange {
namespace {

// A folder listed and not yet left: who it is, and the folders below it still to walk.
struct Frame {
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> below;
  std::size_t next = 0;
};

bool is_frame(int fd, const Frame& frame) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_dev == frame.device && status.st_ino == frame.inode;
}

// Lists the folder open at `fd`: files go to the visitor now, folders into the frame for later.
// No frame when the folder cannot be listed.
CmdResult<std::optional<Frame>> list_folder(int fd, const std::vector<std::string>& components,
                                            const FolderWalkVisitor& visitor) {
  Frame frame;
  struct stat own {};
  if (::fstat(fd, &own) != 0) return std::optional<Frame>{};
  frame.device = own.st_dev;
  frame.inode = own.st_ino;
  const int listing_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return std::optional<Frame>{};
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return std::optional<Frame>{};
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Links are passed over: one to / or to a folder above would lead the walk out of the
    // chosen folder, one to itself into a loop.
    if (S_ISDIR(status.st_mode)) {
      if (visitor.enter(name)) frame.below.push_back(name);
      continue;
    }
    if (!S_ISREG(status.st_mode)) continue;
    if (auto done = visitor.file(fd, components, name); !done) return std::unexpected(done.error());
  }
  return frame;
}

// The folder of `frame`, whose place is `components`, opened again by name from the top.
std::optional<Fd> reopen_from_top(int root, const std::vector<std::string>& components,
                                  const Frame& frame) {
  const int first = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  if (first < 0) return std::nullopt;
  Fd current(first);
  for (const auto& name : components) {
    auto next = open_folder_at(current.get(), name);
    if (!next) return std::nullopt;
    current = std::move(*next);
  }
  if (!is_frame(current.get(), frame)) return std::nullopt;
  return current;
}

// Back from a folder (open at `left`, or not open) to `frame`, the folder above it.
std::optional<Fd> return_to(int root, const std::optional<Fd>& left,
                            const std::vector<std::string>& components, const Frame& frame) {
  if (left) {
    const int up = ::openat(left->get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (up >= 0) {
      Fd parent(up);
      if (is_frame(parent.get(), frame)) return parent;
    }
  }
  // The folder left was moved meanwhile: its ".." is somewhere else.
  return reopen_from_top(root, components, frame);
}

}  // namespace

CmdResult<void> walk_folder_tree(int root, const FolderWalkVisitor& visitor) {
  const int first = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  if (first < 0) return {};
  std::optional<Fd> current(Fd{first});
  std::vector<std::string> components;
  std::vector<Frame> frames;
  auto listed = list_folder(current->get(), components, visitor);
  if (!listed) return std::unexpected(listed.error());
  if (!*listed) return {};
  frames.push_back(std::move(**listed));

  while (!frames.empty()) {
    Frame& top = frames.back();
    if (current && top.next < top.below.size()) {
      const std::string& name = top.below[top.next++];
      auto child = open_folder_at(current->get(), name);
      if (!child) continue;
      components.push_back(name);
      auto below = list_folder(child->get(), components, visitor);
      if (!below) return std::unexpected(below.error());
      if (*below) {
        current = std::move(*child);
        frames.push_back(std::move(**below));
      } else {
        components.pop_back();
      }
      continue;
    }
    // Done with this folder (or it could not be opened again): back to the one above.
    frames.pop_back();
    if (frames.empty()) break;
    components.pop_back();
    current = return_to(root, current, components, frames.back());
  }
  return {};
}

}  // namespace quorvel::exchange
