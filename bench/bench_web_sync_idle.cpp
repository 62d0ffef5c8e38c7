// What the web-sync timer costs while nobody changes anything: processor time of this process
// (its helper threads included) for a pull and then a push, against the stand-in of the web
// service running in a child process, so that the service's own work is not counted. The goal
// is a whole cycle within 150 ms of processor time at 10,000 notes.
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "support/loopback_env.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/web/pull.hpp"
#include "sync/web/push.hpp"
#include "vault/vault_service.hpp"
#include "web_standin.hpp"
#include "web_sync_vault.hpp"

namespace {

using namespace quorvel;
using bench::body_of;
using bench::kPhrase;
using bench::must;

constexpr double kGoalMs = 150.0;

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The stand-in in a child process, started before this process has any thread. It serves until
// the pipe that keeps it alive closes, which happens at the latest when this process ends.
struct StandinProcess {
  pid_t pid = -1;
  int keep_alive = -1;
  std::string base_url;
};

StandinProcess start_standin() {
  int port_pipe[2];
  int alive_pipe[2];
  if (pipe(port_pipe) != 0 || pipe(alive_pipe) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(port_pipe[0]);
    close(alive_pipe[1]);
    test::WebStandin standin;
    standin.start();
    const int port = standin.port();
    (void)!write(port_pipe[1], &port, sizeof port);
    close(port_pipe[1]);
    char byte = 0;
    while (read(alive_pipe[0], &byte, 1) > 0) {
    }
    standin.stop();
    _exit(0);
  }
  close(port_pipe[1]);
  close(alive_pipe[0]);
  int port = 0;
  if (read(port_pipe[0], &port, sizeof port) != sizeof port) std::exit(1);
  close(port_pipe[0]);
  return StandinProcess{child, alive_pipe[1], "http://127.0.0.1:" + std::to_string(port)};
}

void stop_standin(StandinProcess& standin) {
  close(standin.keep_alive);
  waitpid(standin.pid, nullptr, 0);
}

void run(int count, int rounds, const std::string& base_url) {
  test::TempDir dir;
  test::LoopbackEnv env;
  const sync::HttpClient client{env};
  vault::AppState state;
  state.install(test::open_session(dir / "idle.sqlite", "bench", "vault-idle"));
  must(vault::identity_set_from_phrase(state, kPhrase), "identity");
  must(notes::create_folder(state, "Projects", std::nullopt), "folder");
  must(notes::create_folder(state, "Archive", std::nullopt), "folder");
  std::mt19937 random(7);
  for (int i = 0; i < count; ++i) {
    must(notes::save_note(state, {std::nullopt, fmt::format("Note {}", i), body_of(random, i), std::nullopt,
                                  std::nullopt}),
         "save");
  }
  // Up, then down again, so that every note is in step with the service; one idle cycle more
  // settles whatever a first cycle after a change does once.
  must(sync::web_push_vault(state, client, base_url), "push");
  must(sync::web_pull_vault(state, client, base_url), "pull");
  must(sync::web_pull_vault(state, client, base_url), "pull");
  must(sync::web_push_vault(state, client, base_url), "push");

  std::vector<double> pulls;
  std::vector<double> pushes;
  std::vector<double> cycles;
  for (int cycle = 0; cycle < rounds; ++cycle) {
    const double start = cpu_ms();
    auto pulled = must(sync::web_pull_vault(state, client, base_url), "pull");
    const double middle = cpu_ms();
    auto pushed = must(sync::web_push_vault(state, client, base_url), "push");
    const double end = cpu_ms();
    if (pulled.imported_notes != 0 || pulled.skipped_unchanged != count || pushed.pushed_notes != 0 ||
        pushed.skipped_unchanged != count) {
      fmt::print(stderr, "cycle {}: not idle (pulled {} of {}, pushed {})\n", cycle, pulled.imported_notes,
                 pulled.skipped_unchanged, pushed.pushed_notes);
      std::exit(1);
    }
    pulls.push_back(middle - start);
    pushes.push_back(end - middle);
    cycles.push_back(end - start);
  }
  double load[3] = {0, 0, 0};
  (void)!getloadavg(load, 3);
  const double cycle_ms = median(cycles);
  fmt::print("{:>6} notes  idle timer cycle, processor time over {} cycles (median): pull {:.1f} ms, push {:.1f} ms, "
             "cycle {:.1f} ms (min {:.1f}, max {:.1f}); cycle / {:.0f} ms goal: {:.2f} (load {:.1f})\n",
             count, rounds, median(pulls), median(pushes), cycle_ms, *std::min_element(cycles.begin(), cycles.end()),
             *std::max_element(cycles.begin(), cycles.end()), kGoalMs, cycle_ms / kGoalMs, load[0]);
}

}  // namespace

// With arguments, only that vault size, and that many cycles in place of 10 (for a profile).
int main(int argc, char** argv) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  StandinProcess standin = start_standin();
  std::vector<int> counts = {1000, 10000};
  if (argc > 1) counts.assign(1, std::atoi(argv[1]));
  const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  for (int count : counts) run(count, cycles, standin.base_url);
  stop_standin(standin);
  return 0;
}
