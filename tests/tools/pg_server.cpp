/*
 * Creates a throwaway database cluster: start() makes a temporary folder, runs initdb in it to the
 * end, launches postgres on the result and polls until it answers. stop() shuts the server down
 * and deletes the folder. start() records dir_ and pid_ as soon as each exists, so stop(), which
 * the destructor also calls, can clean up after a start that failed halfway.
 */
#include "pg_server.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::test {
namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

// Under root, runs the program as "nobody" with no supplementary groups.
std::vector<std::string> as_owner(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;
  // setpriv replaces itself with the program, so the pid that spawn() returns is the program's own
  // and signals sent to it arrive there.
  std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& log_path) {
  // posix_spawn wants writable char pointers. They point into this copy, which must therefore stay
  // unchanged until the call is made.
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Append mode lets initdb and postgres write to the same log in turn. Stdout has to be opened
  // before the next action duplicates it to stderr.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // There is no PATH search here, so the first argument must be a full path.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child at most `limit`; false when it is still running then.
bool wait_exit(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A failing waitpid also counts as ended; `status` then keeps the value the caller gave it.
    if (done == pid || done < 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

PgServer::~PgServer() { stop(); }

// libpq takes a host that begins with a slash as the folder of a unix socket, so this matches the
// -k option given to postgres.
std::string PgServer::conninfo() const { return "host=" + dir_ + " dbname=postgres user=postgres"; }

std::expected<void, std::string> PgServer::start() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-pg-XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards. dir_
  // is set only on success, so stop() has nothing to delete otherwise.
  if (!mkdtemp(pattern.data())) return std::unexpected("mkdtemp failed");
  dir_ = pattern;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return std::unexpected("no user nobody");
    // mkdtemp gives access to the owner alone; without the change of owner, initdb running as
    // "nobody" could not enter the folder.
    if (chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::unexpected("chown failed");
  }
  // Lies beside the folder, not in it, so the log named in an error message survives the deletion
  // in stop().
  const std::string log = dir_ + "/../" + std::filesystem::path(dir_).filename().string() + ".log";
  int status = 0;
  pid_t init = spawn(as_owner({std::string(kBin) + "initdb", "-D", dir_ + "/data", "-U", "postgres", "-A", "trust",
                               "-E", "UTF8", "--locale=C", "--no-sync"}),
                     log);
  if (init < 0) return std::unexpected("initdb could not start");
  if (!wait_exit(init, std::chrono::seconds(120), status)) {
    kill(init, SIGKILL);
    waitpid(init, &status, 0);
    return std::unexpected("initdb did not finish");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("initdb failed, see " + log);
  // The empty listen_addresses turns TCP off. The last three settings give up crash safety for
  // speed, which costs nothing in a cluster that stop() deletes.
  pid_ = spawn(as_owner({std::string(kBin) + "postgres", "-D", dir_ + "/data", "-k", dir_, "-c", "listen_addresses=",
                         "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"}),
               log);
  if (pid_ < 0) return std::unexpected("postgres could not start");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (PQping(conninfo().c_str()) != PQPING_OK) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and its pid may be reused, so stop() must not signal it.
      pid_ = -1;
      return std::unexpected("postgres ended, see " + log);
    }
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("postgres not ready, see " + log);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  return {};
}

// Resetting pid_ and dir_ makes a second call do nothing, as when the destructor follows an
// explicit stop.
void PgServer::stop() {
  if (pid_ > 0) {
    int status = 0;
    kill(pid_, SIGINT);  // fast shutdown
    if (!wait_exit(pid_, std::chrono::seconds(30), status)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

}  // namespace quorvel::test
