// Cold start to the first painted page of the real window, against a bare GTK window started the
// same way as the floor; and the start to a gate the user can type into, against a bare WebKitGTK
// view running its first script. Each run is a fresh process on a private X server, the program
// and its floor taking turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono;
using quorvel::test::ChildProcess;

// The page's own timeline of each start to the gate: phase name to the times it was reached.
using Timeline = std::map<std::string, std::vector<double>>;

std::optional<double> start_once(const std::string& flag, const quorvel::test::Xvfb& xvfb, const std::string& data,
                                 const std::string& finish = "first-paint", Timeline* timeline = nullptr) {
  auto started = steady_clock::now();
  ChildProcess app({QUORVEL_AUTOMATION_BINARY, flag}, xvfb.environment(data));
  auto line = app.read_line(seconds(30));
  auto painted = steady_clock::now();
  if (timeline != nullptr && line == finish) {
    auto detail = app.read_line(seconds(10));
    if (detail && detail->starts_with("timeline ")) {
      auto phases = nlohmann::json::parse(detail->substr(9), nullptr, false);
      if (phases.is_object()) {
        for (auto& [name, at] : phases.items()) {
          if (at.is_number()) (*timeline)[name].push_back(at.get<double>());
        }
      }
    }
  }
  app.wait(seconds(10));
  if (!line || *line != finish) return std::nullopt;
  return duration<double, std::milli>(painted - started).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  quorvel::test::Xvfb xvfb;
  if (xvfb.display().empty()) {
    std::puts("cold start: no Xvfb, nothing measured");
    return 1;
  }
  quorvel::test::TempDir data;
  constexpr int runs = 7;
  std::vector<double> window;
  std::vector<double> floor;
  // One warm-up of each so the page cache holds the libraries for every measured run alike.
  start_once("--empty-window", xvfb, data.path().string());
  start_once("--first-paint", xvfb, data.path().string());
  for (int i = 0; i < runs; ++i) {
    if (auto ms = start_once("--empty-window", xvfb, data.path().string())) floor.push_back(*ms);
    if (auto ms = start_once("--first-paint", xvfb, data.path().string())) window.push_back(*ms);
  }
  if (window.empty() || floor.empty()) {
    std::puts("cold start: the window never reported its first paint");
    return 1;
  }
  double page = median(window);
  double bare = median(floor);
  std::printf("cold start to first painted page (median of %zu): %.0f ms\n", window.size(), page);
  std::printf("empty GTK window to first draw, the floor (median of %zu): %.0f ms\n", floor.size(), bare);
  std::printf("ratio page/floor: %.2f\n", page / bare);

  std::vector<double> gate;
  std::vector<double> view;
  Timeline timeline;
  start_once("--bare-view", xvfb, data.path().string(), "script-ran");
  start_once("--gate-ready", xvfb, data.path().string(), "gate-ready");
  for (int i = 0; i < runs; ++i) {
    if (auto ms = start_once("--bare-view", xvfb, data.path().string(), "script-ran")) view.push_back(*ms);
    if (auto ms = start_once("--gate-ready", xvfb, data.path().string(), "gate-ready", &timeline)) {
      gate.push_back(*ms);
    }
  }
  if (gate.empty() || view.empty()) {
    std::puts("start to the gate: no run finished");
    return 1;
  }
  double to_gate = median(gate);
  double to_script = median(view);
  std::printf("start to a gate that takes typing (median of %zu): %.0f ms\n", gate.size(), to_gate);
  std::printf("bare WebKitGTK view to its first script, the floor (median of %zu): %.0f ms\n", view.size(), to_script);
  std::printf("ratio gate/bare view: %.2f\n", to_gate / to_script);
  // In the order the page reaches them; "list_*" is the gate's vaults_list, asked before rendering.
  std::puts("the page's timeline to the gate, ms after its navigation began (medians):");
  for (const char* phase : {"document", "list_sent", "scripts_run", "list_answered", "rendered", "field", "frame"}) {
    auto found = timeline.find(phase);
    if (found != timeline.end() && !found->second.empty()) std::printf("  %-14s %6.0f\n", phase, median(found->second));
  }
  return 0;
}
