/*
 * Forwards time, HTTP, private folders and programs straight to the real implementations and
 * answers the remaining calls with fixed results. It holds no state of its own, so nothing has to
 * be set up before use, and nothing is recorded for a test to look at afterwards.
 */
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "common/env.hpp"
#include "common/process.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"

namespace quorvel::test {

// The real clock, the real HTTP client (for services on loopback) and real programs; nothing is
// opened, no folder is watched and no screen is captured.
class LoopbackEnv : public Env {
 public:
  // The qualified name is needed: a plain now_ms() would find this method and call itself without
  // end.
  std::int64_t now_ms() override { return quorvel::now_ms(); }
  // Reports success, so code that opens a target carries on as if it had worked.
  std::expected<void, std::string> open(const std::string&) override { return {}; }
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override {
    return net::send(request, std::move(stop));
  }
  // Fails instead of returning a watch that never fires, so callers take their path for a folder
  // that cannot be watched.
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path&,
                                                                       FolderChangeHandler) override {
    return std::unexpected("no watches here");
  }
  std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) override {
    return PrivateDir::create(prefix);
  }
  std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::vector<int>& handed_over) override {
    return run_and_wait(program, arguments, handed_over);
  }
  std::expected<std::optional<std::string>, std::string> capture_screen_region() override {
    return std::unexpected("screenshot could not start: no screen here");
  }
};

}  // namespace quorvel::test
