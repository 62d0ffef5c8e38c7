#pragma once

#include "common/env.hpp"

namespace quorvel::platform {

// The operating system itself: the system clock, xdg-open, libcurl, inotify, mkdtemp, programs
// started from PATH and the desktop's region-capture program.
class SystemEnv final : public Env {
 public:
  std::int64_t now_ms() override;
  std::expected<void, std::string> open(const std::string& target) override;
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override;
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                       FolderChangeHandler on_change) override;
  std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) override;
  std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::vector<int>& handed_over) override;
  std::expected<std::optional<std::string>, std::string> capture_screen_region() override;
};

}  // namespace quorvel::platform
