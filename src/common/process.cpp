/*
 * Spawns a program and leaves a detached thread waiting for it, so the caller returns at once and
 * no zombie remains.
 */
#include "common/process.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace quorvel {

std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number rather than setting errno.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // The pid is captured by value because this function returns before the thread ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace quorvel
