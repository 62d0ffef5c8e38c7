/*
 * Runs a program to its end with its output captured through two pipes, and looks programs up on
 * PATH. The child gets the write ends as its standard output and error, while the parent keeps the
 * read ends and empties them until both reach end of file. Only then is the child waited for,
 * since a child blocked on a full pipe would never exit.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/process.hpp"

extern char** environ;

namespace quorvel {
namespace {

// Owns both ends of a pipe. A closed end is set to -1, so closing it again, as the destructor
// does, has no effect. Close-on-exec keeps the ends out of other programs started meanwhile.
class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool ok() const { return ends_[0] >= 0; }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read() {
    if (ends_[0] >= 0) ::close(ends_[0]);
    ends_[0] = -1;
  }
  void close_write() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Reads both streams together so neither pipe fills up and stalls the child.
void drain(Pipe& out, Pipe& err, ProcessOutput& output) {
  pollfd fds[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
  std::string* sinks[2] = {&output.standard_output, &output.standard_error};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up without POLLIN also gets through here, because the read that returns 0 is what
      // ends the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream no longer wakes the loop while the
        // other is still open.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
}

}  // namespace

std::expected<ProcessOutput, std::string> run_and_wait(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       const std::vector<int>& handed_over) {
  Pipe out, err;
  if (!out.ok() || !err.ok()) return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicates on 1 and 2 do not carry close-on-exec, so they survive into the program while
  // the original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
  // A descriptor duplicated onto itself loses its close-on-exec flag in the child only, so no
  // other program started meanwhile from another thread inherits it.
  for (const int fd : handed_over) posix_spawn_file_actions_adddup2(&actions, fd, fd);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // While the parent held a write end, the pipe would never report end of file and drain would not
  // return.
  out.close_write();
  err.close_write();

  ProcessOutput output;
  drain(out, err, output);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
  if (WIFEXITED(status)) output.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.stop_signal = WTERMSIG(status);
  return output;
}

std::optional<std::string> find_on_path(const std::vector<std::string>& programs) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  // The order of names outweighs the order of folders: with PATH "/a:/b" and programs {x, y}, a
  // match at /b/x wins over /a/y.
  for (const auto& program : programs) {
    std::string_view rest = path;
    while (true) {
      const auto colon = rest.find(':');
      std::filesystem::path dir(rest.substr(0, colon));
      if (!dir.empty()) {
        const auto candidate = dir / program;
        // Folders can pass the X_OK test as well, hence the check for a regular file.
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) {
          return candidate.string();
        }
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
