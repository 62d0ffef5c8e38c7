/*
 * Spawns a program and leaves a detached thread blocked on its exit, so the caller returns at once
 * and no zombie process remains.
 */
#include "app/system_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace quorvel::app {

std::expected<void, std::string> open_with_system(const std::string& target, const char* program) {
  std::string program_name = program;
  std::string argument = target;
  char* argv[] = {program_name.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int status = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (status != 0) return std::unexpected(std::string(std::strerror(status)));
  std::thread([pid] {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
  }).detach();
  return {};
}

}  // namespace quorvel::app
