#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "common/env.hpp"

namespace quorvel::platform {

// Watches `folder` and every folder below it with inotify; folders made later are watched as soon
// as they appear, and files already inside them are reported. When the kernel's queue overflows
// the change says so, since any file may then have changed unseen. Symbolic links are not
// followed. The handler runs on the watch's own thread; destroying the watch stops it and waits
// for a running handler to return, so the handler itself must never destroy it.
std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                     FolderChangeHandler on_change);

}  // namespace quorvel::platform
