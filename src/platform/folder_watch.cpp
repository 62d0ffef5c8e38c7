/*
 * Reports changes in a folder tree by pairing one inotify descriptor with a thread that polls it.
 * `watch_folder` registers the existing tree first and then starts the thread; from there the
 * thread alone reads events, adds watches for new folders and calls the handler. `folders_` maps
 * each watch descriptor back to its path, since events carry only the descriptor and a name. An
 * eventfd wakes the thread for shutdown.
 */
#include "platform/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace quorvel::platform {
namespace {

// The last two flags are conditions on adding a watch, not events: the path must be a folder, and
// a symbolic link is not followed.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_DONT_FOLLOW;

std::string system_text(int error) { return std::strerror(error); }

// Owns one file descriptor and closes it once; copying is deleted because two owners would close
// the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int inotify_fd, int stop_fd, FolderChangeHandler on_change)
      : inotify_(inotify_fd), stop_(stop_fd), on_change_(std::move(on_change)) {}

  // The eventfd is never read, so it stays readable and the thread sees the stop even if it is
  // inside the handler now. The join must finish before the members are destroyed, because the
  // thread uses them. No thread exists when `add_tree` failed before `start`.
  ~InotifyWatch() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stop_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }

  // Watches `folder` and the folders below it; files met on the way are added to `found`.
  std::expected<void, std::string> add_tree(const std::filesystem::path& folder,
                                            std::vector<std::filesystem::path>* found) {
    // The watch is added before the folder is listed, so a file created in between is caught by an
    // event or by the walk. In the other order it could be missed by both.
    if (auto added = add_one(folder); !added) return added;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // Tested first because `is_directory` follows links and would accept a link to a folder.
      if (it->is_symlink(ec)) continue;
      if (it->is_directory(ec)) {
        (void)add_one(it->path());  // a folder removed meanwhile is no error
      } else if (found != nullptr) {
        found->push_back(it->path());
      }
    }
    return {};
  }

  void start(std::filesystem::path root) {
    // Set before the thread exists, since the thread reads it after an overflow.
    root_ = std::move(root);
    thread_ = std::thread([this] { run(); });
  }

 private:
  std::expected<void, std::string> add_one(const std::filesystem::path& folder) {
    const int wd = inotify_add_watch(inotify_.get(), folder.c_str(), kFolderEvents);
    if (wd < 0) return std::unexpected(system_text(errno));
    // inotify returns the same descriptor for a folder already watched, so adding a tree again
    // makes no duplicates. It also refreshes the path when a folder was renamed within the tree.
    folders_[wd] = folder;
    return {};
  }

  void run() {
    // Aligned because events are read in place through a cast pointer.
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the events, so a stop wins over changes still queued.
      if (fds[1].revents != 0) return;
      const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
      if (length <= 0) {
        // The descriptor is non-blocking, so a wake-up with nothing to read gives EAGAIN and just
        // waits again.
        if (length < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      // Events from one read form one change, and so one handler call.
      FolderChange change;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // `len` counts the name with its NUL padding: a 16-byte header and a `len` of 16 put the
        // next event 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        take(*event, change);
      }
      if (change.overflowed) {
        // The partial list is dropped, as the overflow flag already tells the handler that any
        // file may have changed.
        change.paths.clear();
        // Folders made while events were lost have no watch yet.
        (void)add_tree(root_, nullptr);
      }
      if (change.overflowed || !change.paths.empty()) on_change_(change);
    }
  }

  void take(const inotify_event& event, FolderChange& change) {
    if (event.mask & IN_Q_OVERFLOW) {
      change.overflowed = true;
      return;
    }
    auto folder = folders_.find(event.wd);
    // Queued events can still name a watch whose entry is already erased.
    if (folder == folders_.end()) return;
    // The kernel sends this when a watch has ended, for example because its folder was deleted.
    if (event.mask & IN_IGNORED) {
      folders_.erase(folder);
      return;
    }
    // Events about the watched folder itself carry no name.
    const std::filesystem::path path = event.len > 0 ? folder->second / event.name : folder->second;
    // Repeats are kept: a file may be listed by its own events and by the walk of its new folder.
    change.paths.push_back(path);
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
      // Files may have been written into the new folder before its watch existed.
      (void)add_tree(path, &change.paths);
    }
  }

  Descriptor inotify_;
  Descriptor stop_;
  FolderChangeHandler on_change_;
  std::filesystem::path root_;
  std::unordered_map<int, std::filesystem::path> folders_;  // touched by the watch thread only, once started
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                     FolderChangeHandler on_change) {
  const int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return std::unexpected(system_text(errno));
  const int stop_fd = eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    // Saved first because `close` may overwrite errno.
    const int error = errno;
    ::close(inotify_fd);
    return std::unexpected(system_text(error));
  }
  auto watch = std::make_unique<InotifyWatch>(inotify_fd, stop_fd, std::move(on_change));
  // Returning here destroys `watch`, which closes both descriptors.
  if (auto added = watch->add_tree(folder, nullptr); !added) return std::unexpected(added.error());
  watch->start(folder);
  return watch;
}

}  // namespace quorvel::platform
