// Cold start to the first painted page of the real window, against a bare GTK window started the
// same way as the floor. Each run is a fresh process on a private X server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono;
using quorvel::test::ChildProcess;

std::optional<double> start_once(const std::string& flag, const std::string& display, const std::string& data) {
  auto started = steady_clock::now();
  ChildProcess app({QUORVEL_AUTOMATION_BINARY, flag},
                   {{"DISPLAY", display}, {"XDG_DATA_HOME", data}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"WAYLAND_DISPLAY", ""}});
  auto line = app.read_line(seconds(30));
  auto painted = steady_clock::now();
  app.wait(seconds(10));
  if (!line || *line != "first-paint") return std::nullopt;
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
  start_once("--empty-window", xvfb.display(), data.path().string());
  start_once("--first-paint", xvfb.display(), data.path().string());
  for (int i = 0; i < runs; ++i) {
    if (auto ms = start_once("--empty-window", xvfb.display(), data.path().string())) floor.push_back(*ms);
    if (auto ms = start_once("--first-paint", xvfb.display(), data.path().string())) window.push_back(*ms);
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
  return 0;
}
