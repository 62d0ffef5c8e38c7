/*
 * Starts the driver binary as a child process and talks to it in lines of JSON. Replies are
 * matched to commands by order alone, so after several send calls the same number of reply calls
 * must follow before call is used again.
 */
#pragma once

// One driver process on a data folder, as one window of the application would be.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/child_process.hpp"

namespace quorvel::test {

class Driver {
 public:
  explicit Driver(const std::filesystem::path& data) : child_({QUORVEL_DRIVER_BINARY, data.string()}) {}
  ~Driver() {
    child_.close_stdin();
    child_.wait(std::chrono::seconds(30));
  }

  void send(const std::string& command, const nlohmann::json& args) {
    child_.write_stdin(nlohmann::json{{"command", command}, {"args", args}}.dump() + "\n");
  }
  // The next reply, past the events.
  nlohmann::json reply() {
    // Both limits keep a test from hanging: at most 1000 lines are read, with up to 120 seconds
    // for each.
    for (int line_count = 0; line_count < 1000; ++line_count) {
      auto line = child_.read_line(std::chrono::seconds(120));
      if (!line) break;
      // A line that is not JSON gives a discarded value instead of an exception. It has no
      // "event", so it is returned as the reply and fails the caller's checks.
      nlohmann::json parsed = nlohmann::json::parse(*line, nullptr, false);
      if (!parsed.contains("event")) return parsed;
    }
    return nlohmann::json{{"error", "no reply"}};
  }
  nlohmann::json call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    send(command, args);
    return reply();
  }
  void kill() {
    ::kill(child_.pid(), SIGKILL);
    // Waits for the process to be gone, since the system frees its file locks only then.
    child_.wait(std::chrono::seconds(30));
  }
  nlohmann::json open(const std::string& vault_id, const std::string& passphrase = "shared passphrase") {
    return call("open_vault", {{"vaultId", vault_id}, {"passphrase", passphrase}});
  }

 private:
  ChildProcess child_;
};

}  // namespace quorvel::test
