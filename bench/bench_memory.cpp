// Memory of the whole application (its own process and the WebKit web and network processes it
// starts), as proportional set size, against a bare WebKitGTK view started the same way: at the
// gate, and with a vault of 2 KB notes unlocked and its note list shown. The goal is at most 1.5
// times the bare view plus the bytes of the list's reply. On the way, the unlock of that vault in
// the real window is timed inside the page: from the Enter in the passphrase field to the core's
// answer to "open_vault", and to the first frame with the sidebar's tree drawn.
//
// Everything runs on a private X server; the real window is driven through WebKitWebDriver as the
// window tests drive it. The vault comes from the scale benchmarks' cache and is copied into a
// temporary data folder, so the cached one never changes.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.hpp"
#include "ipc/reply.hpp"
#include "notes/notes.hpp"
#include "real_window.hpp"
#include "scale_vault.hpp"
#include "support/fake_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;
using nlohmann::json;
using quorvel::test::ChildProcess;
namespace fs = std::filesystem;

std::size_t note_count() {
  if (const char* count = std::getenv("QUORVEL_BENCH_MEMORY_NOTES")) return std::stoul(count);
  return 100000;
}

// ---- proportional set size of a process tree ----

std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses; the fields after its last ')' do not.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
  return parent;
}

std::string name_of(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(in, name);
  return name;
}

// `root` and every process below it.
std::vector<pid_t> tree_of(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (auto parent = parent_of(pid)) children[*parent].push_back(pid);
  }
  std::vector<pid_t> tree = {root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (pid_t child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

// A process's proportional set size and the part of it no other process maps, in KiB.
struct Usage {
  double pss = 0;
  double own = 0;
};

Usage usage_kib(pid_t pid) {
  Usage usage;
  std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Pss:")) usage.pss = std::stod(line.substr(4));
    if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
      usage.own += std::stod(line.substr(line.find(':') + 1));
    }
  }
  return usage;
}

// The shared libraries' share of PSS moves with every other WebKit process on the machine; the
// private part does not, so it is printed beside it.
struct TreePss {
  double mib = 0;
  double own_mib = 0;
  std::string parts;  // each process's name and share
};

TreePss tree_pss(pid_t root) {
  TreePss total;
  for (pid_t pid : tree_of(root)) {
    const Usage usage = usage_kib(pid);
    const double kib = usage.pss;
    if (kib == 0) continue;
    total.mib += kib / 1024.0;
    total.own_mib += usage.own / 1024.0;
    total.parts += fmt::format("{}{} {:.0f}", total.parts.empty() ? "" : ", ", name_of(pid), kib / 1024.0);
  }
  return total;
}

std::optional<pid_t> descendant_named(pid_t root, std::string_view prefix) {
  for (pid_t pid : tree_of(root)) {
    if (pid != root && name_of(pid).starts_with(prefix)) return pid;
  }
  return std::nullopt;
}

// ---- the bare view ----

std::optional<TreePss> bare_view_pss(const test::Xvfb& xvfb, const std::string& data) {
  ChildProcess view({QUORVEL_AUTOMATION_BINARY, "--bare-view-held"}, xvfb.environment(data));
  auto line = view.read_line(60s);
  if (!line || *line != "script-ran") return std::nullopt;
  return tree_pss(view.pid());
}

// Notes in the page the times of the Enter that unlocks, of the core's answers to "open_vault" and
// "list_notes", of the end of the note list's parse, of the end of the first frame with the
// sidebar's tree drawn (usable), and of the first frame with all of the list in it.
constexpr const char* kUnlockProbe = R"((() => {
  const fetchBefore = window.fetch.bind(window);
  const answered = { open_vault: "opened", list_notes: "listed" };
  window.fetch = (input, init) => {
    const reply = fetchBefore(input, init);
    const name = String(input).split("/").pop();
    const mark = answered[name];
    if (!window.__unlock) return reply;
    const sent = performance.now();
    return reply.then((response) => {
      const now = performance.now();
      if (mark) window.__unlock[mark] = now;
      (window.__unlock.commands ??= []).push([name, sent, now]);
      return response;
    });
  };
  const jsonBefore = Response.prototype.json;
  Response.prototype.json = function () {
    return jsonBefore.call(this).then((value) => {
      if (window.__unlock && Array.isArray(value) && value.length > 1000) window.__unlock.parsed = performance.now();
      return value;
    });
  };
  // A long list is parsed while it arrives, a batch of note summaries at a time (the last
  // one may be short): the last batch parsed before the whole list is in the tree ends the list's parse.
  const parseBefore = JSON.parse;
  JSON.parse = function (...args) {
    const value = parseBefore.apply(this, args);
    const unlock = window.__unlock;
    if (unlock && unlock.listed && !unlock.whole && Array.isArray(value) &&
        (value.length > 1000 || "pinned" in Object(value[0]))) {
      unlock.parsed = performance.now();
    }
    return value;
  };
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || window.__unlock) return;
    window.__unlock = { entered: performance.now() };
    const look = () => {
      if (!document.querySelector(".sidebar .folder, .sidebar .note-item")) return requestAnimationFrame(look);
      requestAnimationFrame(() => setTimeout(() => (window.__unlock.usable = performance.now()), 0));
      requestAnimationFrame(lookForAll);
    };
    // The tree shows a long list's first notes while the rest arrives, and says it is busy meanwhile.
    const lookForAll = () => {
      if (document.querySelector(".sidebar .folder-tree[aria-busy='true']")) return requestAnimationFrame(lookForAll);
      requestAnimationFrame(() => setTimeout(() => (window.__unlock.whole = performance.now()), 0));
    };
    requestAnimationFrame(look);
  }, true);
  return true;
})())";

}  // namespace

int main() {
  const std::size_t count = note_count();
  const fs::path cached = bench::cached_vault(count);
  std::size_t list_bytes = 0;
  {
    auto state = test::open_state(cached);
    list_bytes = ipc::reply_from(notes::list_notes(*state, std::nullopt)).json.size();
  }
  const double list_mib = static_cast<double>(list_bytes) / (1024.0 * 1024.0);

  test::Xvfb xvfb;
  if (xvfb.display().empty()) {
    std::puts("memory: no Xvfb, nothing measured");
    return 1;
  }
  test::TempDir bare_data;
  auto bare = bare_view_pss(xvfb, bare_data.path().string());
  if (!bare) {
    std::puts("memory: the bare view never ran its script");
    return 1;
  }
  fmt::print("bare WebKitGTK view after its first frames: {:.1f} MiB PSS ({}), private {:.1f} MiB\n", bare->mib,
             bare->parts, bare->own_mib);
  std::fflush(stdout);

  test::TempDir data;
  if (auto placed = bench::place_vault(data.path(), cached, "memory-bench", "Memory"); !placed) {
    fmt::print("memory: could not place the vault: {}\n", placed.error());
    return 1;
  }
  bench::Window window(xvfb, data.path());
  if (!window.started()) {
    std::puts("memory: WebKitWebDriver gave no session");
    return 1;
  }
  auto app = descendant_named(window.driver_pid(), "quorvel_automat");
  if (!app || !window.wait_in_page("document.querySelector('.ug-vault.selected') && document.querySelector('.ug-input')", 60s)) {
    std::puts("memory: the gate never showed");
    return 1;
  }
  window.settle();
  const TreePss gate = tree_pss(*app);
  fmt::print("application at the gate (locked): {:.1f} MiB PSS ({}), private {:.1f} MiB\n", gate.mib, gate.parts,
             gate.own_mib);
  fmt::print("ratio gate/bare view: {:.2f} (private: {:.2f})\n", gate.mib / bare->mib, gate.own_mib / bare->own_mib);
  std::fflush(stdout);

  // The passphrase, then Enter. The window opens with the notes in the sidebar's tree; the note
  // list pane is shown after that is measured.
  window.value_in_page(kUnlockProbe);
  if (!window.type_into(".ug-input", bench::kScaleVaultPassphrase + "\xEE\x80\x87") ||
      !window.wait_in_page("document.querySelector('.layout') && document.querySelector('.note-item')", 120s)) {
    fmt::print("memory: the vault never opened; the gate says {}\n",
               window.value_in_page("document.querySelector('.ug-error')?.textContent"));
    return 1;
  }
  if (window.wait_in_page("window.__unlock && window.__unlock.whole", 60s)) {
    const json times = json::parse(json::parse(window.value_in_page("JSON.stringify(window.__unlock)")).get<std::string>());
    const double unlock = times["opened"].get<double>() - times["entered"].get<double>();
    const double usable = times["usable"].get<double>() - times["entered"].get<double>();
    fmt::print("real window, {} notes: usable {:.0f} ms after the Enter; the unlock itself {:.0f} ms; {:.2f}x\n", count,
               usable, unlock, usable / unlock);
    const auto after_enter = [&](const char* mark) {
      return times.contains(mark) ? times[mark].get<double>() - times["entered"].get<double>() : -1.0;
    };
    fmt::print("  on the way: list_notes answered at {:.0f} ms, its list parsed at {:.0f} ms, the whole list in the tree "
               "at {:.0f} ms\n", after_enter("listed"), after_enter("parsed"), after_enter("whole"));
    if (times.contains("commands")) {
      for (const auto& command : times["commands"]) {
        fmt::print("    {:<22} sent {:>5.0f} ms, answered {:>5.0f} ms\n", command[0].get<std::string>(),
                   command[1].get<double>() - times["entered"].get<double>(),
                   command[2].get<double>() - times["entered"].get<double>());
      }
    }
  } else {
    std::puts("real window: the unlock was not timed");
  }
  std::fflush(stdout);
  window.settle();
  const TreePss tree = tree_pss(*app);
  if (!window.wait_in_page("(document.querySelector('.note-list-item') || "
                           "document.querySelector('.tb-toggle[aria-label=\"Toggle note list\"]').click())",
                           60s)) {
    std::puts("memory: the note list never showed");
    return 1;
  }
  window.settle();
  const TreePss listed = tree_pss(*app);
  // The page's garbage from reading the lists is collected when the engine gets to it; the same
  // figure a few seconds later tells what stays from what is only on its way out.
  std::this_thread::sleep_for(4s);
  const TreePss later = tree_pss(*app);
  const double goal = 1.5 * bare->mib + list_mib;
  fmt::print("list_notes reply at {} notes: {} bytes ({:.1f} MiB)\n", count, list_bytes, list_mib);
  fmt::print("goal 1.5 x bare view + list bytes: {:.1f} MiB\n", goal);
  const double own_goal = 1.5 * bare->own_mib + list_mib;
  fmt::print("application with {} notes unlocked, notes in the sidebar: {:.1f} MiB PSS ({}), private {:.1f} MiB\n",
             count, tree.mib, tree.parts, tree.own_mib);
  fmt::print("ratio application / (1.5 x bare + list), notes in the sidebar: {:.2f} (private: {:.2f})\n",
             tree.mib / goal, tree.own_mib / own_goal);
  fmt::print("application with {} notes unlocked, note list shown: {:.1f} MiB PSS ({}), private {:.1f} MiB\n", count,
             listed.mib, listed.parts, listed.own_mib);
  fmt::print("ratio application / (1.5 x bare + list), note list shown: {:.2f} (private: {:.2f})\n",
             listed.mib / goal, listed.own_mib / own_goal);
  fmt::print("application with {} notes unlocked, note list shown, 4 s later: {:.1f} MiB PSS ({}), private {:.1f} MiB\n",
             count, later.mib, later.parts, later.own_mib);
  fmt::print("ratio application / (1.5 x bare + list), note list shown, 4 s later: {:.2f} (private: {:.2f})\n",
             later.mib / goal, later.own_mib / own_goal);
  return 0;
}
