#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "common/env.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"

namespace quorvel::test {

// The real clock and the real HTTP client, for services on loopback; nothing is opened and no
// folder is watched.
class LoopbackEnv : public Env {
 public:
  std::int64_t now_ms() override { return quorvel::now_ms(); }
  std::expected<void, std::string> open(const std::string&) override { return {}; }
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override {
    return net::send(request, std::move(stop));
  }
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path&,
                                                                       FolderChangeHandler) override {
    return std::unexpected("no watches here");
  }
  std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) override {
    return PrivateDir::create(prefix);
  }
};

}  // namespace quorvel::test
