#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::test {

// A program started for a test, with its output captured and every wait bounded.
class ChildProcess {
 public:
  // `env` entries replace or, with an empty value, remove variables of this process's environment.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      auto equals = text.find('=');
      if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : env) {
      if (value.empty()) merged.erase(key);
      else merged[key] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [key, value] : merged) env_text.push_back(key + "=" + value);

    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    stderr_fd_ = err[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(5));
    }
    close_stdin();
    ::close(stdout_fd_);
    ::close(stderr_fd_);
  }

  void write_stdin(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t wrote = ::write(stdin_fd_, text.data() + done, text.size() - done);
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  }
  void close_stdin() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }

  // The exit status (128 + signal for a killed child), or none when it still runs at the deadline.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && pid_ > 0) {
      int raw = 0;
      pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

  void terminate() {
    if (running()) ::kill(pid_, SIGTERM);
  }

  // Reads standard output until a whole line arrives or the time is up.
  std::optional<std::string> read_line(std::chrono::milliseconds limit) { return read_line_from(stdout_fd_, out_, limit); }
  // Reads standard error until it holds `text`, the program ends or the time is up; all of it
  // stays for read_all_stderr.
  bool wait_for_stderr(std::string_view text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (err_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd poller{stderr_fd_, POLLIN, 0};
      if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      ssize_t got = ::read(stderr_fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      err_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  std::string read_all_stderr(std::chrono::milliseconds limit) {
    read_line_from(stderr_fd_, err_, limit, true);
    return err_;
  }

 private:
  static std::optional<std::string> read_line_from(int fd, std::string& buffer, std::chrono::milliseconds limit,
                                                   bool until_eof = false) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto newline = buffer.find('\n');
      if (!until_eof && newline != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd poller{fd, POLLIN, 0};
      if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

// A private X server for one test; its display number comes back through a pipe.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd_text = std::to_string(fds[1]);
    // -displayfd needs the write end kept open in the child, so it is not close-on-exec.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    server_.emplace(argv);
    ::close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd poller{fds[0], POLLIN, 0};
      if (::poll(&poller, 1, 200) <= 0) continue;
      char c = 0;
      if (::read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    // Programs on this display get a session bus of their own, ended with the display. Without
    // one, D-Bus autolaunches a bus per display that outlives the test.
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (auto address = bus_->read_line(std::chrono::seconds(15))) bus_address_ = *address;
  }
  ~Xvfb() {
    if (bus_) bus_->terminate();
    if (server_) server_->terminate();
  }
  const std::string& display() const { return display_; }
  const std::string& bus_address() const { return bus_address_; }

  // The environment of a program shown on this display: its X server and its session bus only,
  // and its data folder where one is given.
  std::map<std::string, std::string> environment(const std::string& data_home = {}) const {
    std::map<std::string, std::string> env = {
        {"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", bus_address_}, {"WAYLAND_DISPLAY", ""}};
    if (!data_home.empty()) env["XDG_DATA_HOME"] = data_home;
    return env;
  }

 private:
  std::optional<ChildProcess> server_;
  std::optional<ChildProcess> bus_;
  std::string display_;
  std::string bus_address_;
};

}  // namespace quorvel::test
