// Typing in the real window: real X key events sent through XTEST into the GTK/WebKitGTK window
// of the automation build under a private X server, into the note's text area in the Edit, Split
// and Preview views and into the rich editor, at 40, 2,000 and 20,000 lines of plain short lines
// or of wrapping lines with a link and emphasis each, with the caret at the start, the middle and
// the end; into the note's title field and the sidebar's search box; and right after a note
// opens, again after a pause. The vault holds 51 notes. The floor is a bare <textarea> laid over
// the same page in the same window, holding the same text, the caret at the same place.
//
// What is measured, with marks the page sets (its clock is read as wall time, as the keys' send
// times are, so the two compare):
// - a key is "in the text area" at its input event, in the rich editor once its character is in
//   the editor's text (the i-th character put in is the i-th key);
// - a key is "painted" when a task queued from the first animation frame after its input event
//   runs: that frame's layout and paint are done by then;
// - per-key latency: from the key's send on the X server to its painted mark; p50 and p95 of
//   176 keys sent at 60 a second, and of 60 keys sent at 10 a second (each key alone);
// - catch-up: for the 176 keys at 60 a second, the time after the last key is sent until every
//   key is in the text area;
// - keys per second sustained: 176 keys sent at once, divided by the time from the first key's
//   input event to the last one's; what the page takes in while keys wait in its queue.
//
// - just opened: a note is opened and 176 keys at 60 a second go in at once, then after a pause
//   (QUORVEL_BENCH_TYPING_PAUSES, seconds, e.g. "0.3,1,2") 176 more: the catch-up of each burst.
//
// QUORVEL_BENCH_TYPING_DETAIL=1 prints for each run where the keys' time went (see print_detail).
// QUORVEL_BENCH_TYPING_APP names another automation binary (a build of other code) to measure;
// QUORVEL_BENCH_TYPING_SIZES (e.g. "40,2000"), QUORVEL_BENCH_TYPING_TEXTS ("plain,wrapped"),
// QUORVEL_BENCH_TYPING_CARETS ("start,middle,end") and QUORVEL_BENCH_TYPING_VIEWS (e.g.
// "floor,split,rich,title,search") choose the cases; QUORVEL_BENCH_TYPING_QUICK=1 sends only the
// 60 keys a second; QUORVEL_BENCH_TYPING_PERF=<prefix> records the web process with `perf` while
// the 60 keys a second go in, into <prefix>-<view>-<lines>.data.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.hpp"
#include "app/x_windows.hpp"
#include "notes/notes.hpp"
#include "real_window.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "support/x_typist.hpp"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kBurstKeys = 176;
constexpr int kLoneKeys = 60;
constexpr const char* kTyped = "the quick brown fox jumps over the lazy dog ";

std::vector<std::string> list_of(const char* variable, const std::string& otherwise) {
  std::string text = std::getenv(variable) ? std::getenv(variable) : otherwise;
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

std::string title_of(int lines, const std::string& text) { return fmt::format("Typing {} {} lines", lines, text); }

// The page makes the same text for the bare text area, so each kind of line is written once, here,
// as a script; `line_of` is its C++ twin.
constexpr const char* kPlainLineScript = "(i) => `Line ${i + 1} of the note, plain words to type between.`";
constexpr const char* kWrappedLineScript =
    "(i) => `Line ${i + 1} of the note links [[Note ${i % 48}]] and has *emphasis* in it, words that wrap as notes do.`";

std::string line_of(const std::string& text, int i) {
  if (text == "wrapped") {
    return fmt::format("Line {} of the note links [[Note {}]] and has *emphasis* in it, words that wrap as notes do.", i + 1,
                       i % 48);
  }
  return fmt::format("Line {} of the note, plain words to type between.", i + 1);
}

const char* line_script(const std::string& text) { return text == "wrapped" ? kWrappedLineScript : kPlainLineScript; }

std::string body_of(int lines, const std::string& text) {
  std::string body;
  for (int i = 0; i < lines; ++i) {
    body += line_of(text, i);
    if (i + 1 < lines) body += '\n';
  }
  return body;
}

// 48 ordinary notes linking each other, and one note per size and kind of text typed into.
fs::path make_vault(const fs::path& folder, const std::vector<int>& sizes, const std::vector<std::string>& texts) {
  const fs::path file = folder / "typing.sqlite";
  auto state = test::open_state(file);
  const int typed_notes = static_cast<int>(sizes.size() * texts.size());
  for (int i = 0; i < std::max(48, 51 - typed_notes); ++i) {
    const std::string body = fmt::format("A note about [[Note {}]] with *emphasis* and words.", (i + 1) % 48);
    if (!notes::save_note(*state, {std::nullopt, fmt::format("Note {}", i), body, std::nullopt, std::vector<std::string>{"bench"}})) std::abort();
  }
  for (int lines : sizes) {
    for (const std::string& text : texts) {
      if (!notes::save_note(*state, {std::nullopt, title_of(lines, text), body_of(lines, text), std::nullopt, std::nullopt})) {
        std::abort();
      }
    }
  }
  return file;
}

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

constexpr const char* kProbe = R"((() => {
  if (!window.__typingProbe) {
    window.__typingProbe = true;
    const now = () => performance.timeOrigin + performance.now();
    window.addEventListener("keydown", () => window.__typing?.keydowns.push(now()), true);
    // A field that holds keys back while it lays its text out puts several in at once; the rich
    // editor puts held keys in without an input event, so there the text's own changes count.
    const marked = (length) => {
      const marks = window.__typing;
      if (!marks) return;
      const keys = length === undefined || marks.length === undefined ? 1 : Math.max(1, length - marks.length);
      marks.length = length;
      for (let key = 0; key < keys; ++key) {
        const i = marks.inputs.length;
        marks.inputs.push(now());
        setTimeout(() => { marks.handled[i] = now(); }, 0);
        requestAnimationFrame(() => {
          marks.frames[i] = now();
          setTimeout(() => { marks.painted[i] = now(); }, 0);
        });
      }
    };
    document.addEventListener("input", (event) => {
      if (!event.target.isContentEditable) marked(event.target.value?.length);
    }, true);
    new MutationObserver(() => {
      const editable = document.activeElement;
      if (!editable?.isContentEditable) return;
      const length = editable.textContent.length;
      if (window.__typing && length > window.__typing.length) marked(length);
    }).observe(document.body, { subtree: true, characterData: true, childList: true });
  }
  const field = document.activeElement;
  const length = field?.isContentEditable ? field.textContent.length : field?.value?.length;
  window.__typing = { keydowns: [], inputs: [], handled: [], frames: [], painted: [], length };
  return true;
})())";

// Where the keys' time went, on average over the keys: from the key's keydown to its input event,
// to a task queued then (the rest of the key's handling done), to the next animation frame, to
// that frame painted, and from there to the next key's keydown.
void print_detail(const json& marks) {
  const auto at = [&](const char* name, std::size_t i) {
    return i < marks[name].size() && marks[name][i].is_number() ? marks[name][i].get<double>() : 0.0;
  };
  const std::size_t count = marks["inputs"].size();
  double parts[5] = {};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    parts[0] += at("inputs", i) - at("keydowns", i);
    parts[1] += at("handled", i) - at("inputs", i);
    parts[2] += at("frames", i) - at("inputs", i);
    parts[3] += at("painted", i) - at("frames", i);
    parts[4] += at("keydowns", i + 1) - at("keydowns", i);
  }
  const double n = count > 1 ? static_cast<double>(count - 1) : 1.0;
  fmt::print("      keydown->input {:.1f}, input->handled {:.1f}, input->frame {:.1f}, frame->painted {:.1f}, "
             "keydown->next keydown {:.1f} ms\n",
             parts[0] / n, parts[1] / n, parts[2] / n, parts[3] / n, parts[4] / n);
}

struct Typed {
  std::vector<double> sent;
  std::vector<double> inputs;
  std::vector<double> painted;
};

// Sends `count` keys, `rate` a second (0: all at once), and collects the page's marks. `settled`:
// a short wait before the keys, and whatever they set going (a save, the preview) ends before the
// next keys; without it the keys go in as soon as the marks are set and it returns at once.
std::optional<Typed> type_keys(bench::Window& window, bench::XTypist& typist, int count, double rate, bool settled = true) {
  window.value_in_page(kProbe);
  if (settled) std::this_thread::sleep_for(300ms);
  Typed typed;
  const std::string text = kTyped;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(i / rate));
    typist.type(text[static_cast<std::size_t>(i) % text.size()]);
    typed.sent.push_back(wall_ms());
  }
  const std::string all_in = fmt::format(
      "window.__typing.painted.length === {0} && window.__typing.painted.filter(Number).length === {0}", count);
  const bool complete = window.wait_in_page(all_in, 120s);
  const json marks = json::parse(json::parse(window.value_in_page("JSON.stringify(window.__typing)")).get<std::string>(),
                                 nullptr, false);
  if (marks.is_discarded() || !marks.contains("inputs")) return std::nullopt;
  for (const auto& mark : marks["inputs"]) typed.inputs.push_back(mark.get<double>());
  for (const auto& mark : marks["painted"]) typed.painted.push_back(mark.is_number() ? mark.get<double>() : 0.0);
  if (std::getenv("QUORVEL_BENCH_TYPING_DETAIL")) print_detail(marks);
  if (!complete) {
    fmt::print("    only {} of {} keys arrived\n", typed.inputs.size(), count);
    return std::nullopt;
  }
  if (settled) std::this_thread::sleep_for(1500ms);
  return typed;
}

struct Latency {
  double p50 = -1;
  double p95 = -1;
};

Latency latency_of(const Typed& typed) {
  std::vector<double> each;
  for (std::size_t i = 0; i < typed.sent.size() && i < typed.painted.size(); ++i) {
    each.push_back(typed.painted[i] - typed.sent[i]);
  }
  return {percentile(each, 0.5), percentile(each, 0.95)};
}

struct Figures {
  Latency lone;         // 10 keys a second
  Latency steady;       // 60 keys a second
  double catch_up = -1; // ms after the last key of the 60 a second until all are in the text area
  double rate = -1;     // keys a second taken in from a queue
};

std::optional<pid_t> web_process(pid_t root) {
  std::optional<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command != "WebKitWebProces") continue;
    // Any web process below the driver's tree: the window's own is the only one.
    for (pid_t pid = std::stoi(name); pid > 1;) {
      std::ifstream stat(fmt::format("/proc/{}/stat", pid));
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      int parent = 0;
      char state = 0;
      if (close == std::string::npos || std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) break;
      if (parent == root) found = std::stoi(name);
      pid = parent;
    }
  }
  return found;
}

// Measures the focused field: the three runs of keys (`quick`: the 60 a second alone).
std::optional<Figures> measure(bench::Window& window, bench::XTypist& typist, const std::string& perf_file, bool quick) {
  Figures figures;
  if (!quick) {
    auto lone = type_keys(window, typist, kLoneKeys, 10);
    if (!lone) return std::nullopt;
    figures.lone = latency_of(*lone);
  }
  std::optional<test::ChildProcess> perf;
  if (!perf_file.empty()) {
    if (auto pid = web_process(window.driver_pid())) {
      perf.emplace(std::vector<std::string>{"perf", "record", "-g", "-F", "999", "-p", std::to_string(*pid), "-o", perf_file});
      std::this_thread::sleep_for(500ms);
    }
  }
  auto steady = type_keys(window, typist, kBurstKeys, 60);
  if (perf) {
    perf->terminate();
    perf->wait(20s);
  }
  if (!steady) return std::nullopt;
  figures.steady = latency_of(*steady);
  figures.catch_up = steady->inputs.back() - steady->sent.back();
  if (!quick) {
    auto burst = type_keys(window, typist, kBurstKeys, 0);
    if (!burst) return std::nullopt;
    figures.rate = (kBurstKeys - 1) / ((burst->inputs.back() - burst->inputs.front()) / 1000.0);
  }
  return figures;
}

void print_row(const std::string& label, const std::optional<Figures>& figures) {
  if (!figures) {
    fmt::print("{:<36}: not measured\n", label);
  } else {
    fmt::print("{:<36}: latency at 60/s p50 {:>6.1f} p95 {:>6.1f} ms; catch-up {:>6.0f} ms", label, figures->steady.p50,
               figures->steady.p95, figures->catch_up);
    if (figures->rate >= 0) {
      fmt::print("; at 10/s p50 {:>5.1f} p95 {:>5.1f} ms; sustained {:>5.0f} keys/s", figures->lone.p50, figures->lone.p95,
                 figures->rate);
    }
    fmt::print("\n");
  }
  std::fflush(stdout);
}

bool click_button(bench::Window& window, const std::string& group, const std::string& text) {
  return window.wait_in_page(fmt::format("[...document.querySelectorAll('.seg-group[aria-label=\"{}\"] button')]"
                                         ".find((b) => b.textContent.trim() === '{}')?.click() ?? true",
                                         group, text),
                             20s);
}

// The caret's offset in a field's value `v`: its start, its end, or the end of its middle line.
std::string caret_offset(const std::string& caret) {
  if (caret == "start") return "0";
  if (caret == "end") return "v.length";
  return "v.split('\\n').slice(0, Math.floor(v.split('\\n').length / 2) + 1).join('\\n').length";
}

// Focuses the text field `css` (a text area or an input) with the caret at `caret`.
bool place_in_field(bench::Window& window, const std::string& css, const std::string& caret) {
  return window.wait_in_page(fmt::format("(() => {{ const a = document.querySelector('{}'); if (!a) return false; a.focus();"
                                         " const v = a.value; const at = {}; a.setSelectionRange(at, at); a.blur(); a.focus();"
                                         " return document.activeElement === a; }})()",
                                         css, caret_offset(caret)),
                             20s);
}

// Puts the caret at the start of the first paragraph, the end of the middle one or of the last.
bool place_in_rich(bench::Window& window, const std::string& caret) {
  const std::string pick = caret == "start" ? "0" : caret == "end" ? "blocks.length - 1" : "Math.floor(blocks.length / 2)";
  return window.wait_in_page(
      fmt::format("(() => {{ const editor = document.querySelector('.rich-editor [contenteditable], .rich-editor');"
                  " const blocks = editor.querySelectorAll('p'); const p = blocks[{}];"
                  " if (!p) return false; editor.focus(); const range = document.createRange(); range.selectNodeContents(p);"
                  " range.collapse({}); const s = getSelection(); s.removeAllRanges(); s.addRange(range);"
                  " p.scrollIntoView({{ block: 'center' }}); return true; }})()",
                  pick, caret == "start" ? "true" : "false"),
      20s);
}

bool place_caret(bench::Window& window, bool rich, const std::string& caret) {
  return rich ? place_in_rich(window, caret) : place_in_field(window, ".md-textarea", caret);
}

// Shows the note whose title begins with `title`.
bool open_note(bench::Window& window, const std::string& title) {
  return window.wait_in_page(
      fmt::format("([...document.querySelectorAll('.sidebar .note-item')].find((e) => e.textContent.includes('{0}'))?.click(), "
                  "document.querySelector('.title-input')?.value.startsWith('{0}'))",
                  title),
      60s);
}

struct Opened {
  Typed first;
  Typed second;
};

// Opens the note afresh (another note shown before it) and types at once, then again after `pause`.
std::optional<Opened> type_after_opening(bench::Window& window, bench::XTypist& typist, const std::string& title, bool rich,
                                         const std::string& caret, double pause) {
  const bool other_shown = window.wait_in_page(
      "([...document.querySelectorAll('.sidebar .note-item')].find((e) => !e.textContent.includes('Typing'))?.click(), "
      "!document.querySelector('.title-input')?.value.startsWith('Typing'))",
      60s);
  if (!other_shown || !open_note(window, title)) return std::nullopt;
  const char* ready = rich ? "document.querySelector('.rich-editor p')" : "document.querySelector('.md-textarea')";
  if (!window.wait_in_page(ready, 60s) || !place_caret(window, rich, caret)) return std::nullopt;
  auto first = type_keys(window, typist, kBurstKeys, 60, false);
  if (!first) return std::nullopt;
  const auto rest = std::chrono::duration<double>(pause) - std::chrono::duration<double, std::milli>(wall_ms() - first->sent.back());
  if (rest.count() > 0) std::this_thread::sleep_for(rest);
  auto second = type_keys(window, typist, kBurstKeys, 60, false);
  if (!second) return std::nullopt;
  std::this_thread::sleep_for(1500ms);
  return Opened{std::move(*first), std::move(*second)};
}

void print_opened(const std::string& label, double pause, const std::optional<Opened>& opened) {
  if (!opened) {
    fmt::print("{:<36}: just opened, pause {:.1f} s: not measured\n", label, pause);
  } else {
    const Latency first = latency_of(opened->first);
    const Latency second = latency_of(opened->second);
    fmt::print("{:<36}: just opened: catch-up {:>6.0f} ms (p95 {:>6.1f}); after {:.1f} s: catch-up {:>6.0f} ms (p95 {:>6.1f})\n",
               label, opened->first.inputs.back() - opened->first.sent.back(), first.p95, pause,
               opened->second.inputs.back() - opened->second.sent.back(), second.p95);
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::vector<int> sizes;
  for (const auto& size : list_of("QUORVEL_BENCH_TYPING_SIZES", "40,2000,20000")) sizes.push_back(std::stoi(size));
  const std::vector<std::string> texts = list_of("QUORVEL_BENCH_TYPING_TEXTS", "plain,wrapped");
  const std::vector<std::string> carets = list_of("QUORVEL_BENCH_TYPING_CARETS", "start,middle,end");
  const std::vector<std::string> views = list_of("QUORVEL_BENCH_TYPING_VIEWS", "floor,edit,split,preview,rich,title,search");
  std::vector<double> pauses;
  for (const auto& pause : list_of("QUORVEL_BENCH_TYPING_PAUSES", "1")) pauses.push_back(std::stod(pause));
  const bool quick = std::getenv("QUORVEL_BENCH_TYPING_QUICK") != nullptr;
  const std::string binary = std::getenv("QUORVEL_BENCH_TYPING_APP") ? std::getenv("QUORVEL_BENCH_TYPING_APP")
                                                                      : QUORVEL_AUTOMATION_BINARY;
  const std::string perf_prefix = std::getenv("QUORVEL_BENCH_TYPING_PERF") ? std::getenv("QUORVEL_BENCH_TYPING_PERF") : "";

  test::TempDir made;
  const fs::path vault_file = make_vault(made.path(), sizes, texts);
  test::Xvfb xvfb;
  if (xvfb.display().empty()) {
    std::puts("typing: no Xvfb, nothing measured");
    return 1;
  }
  test::TempDir data;
  if (auto placed = bench::place_vault(data.path(), vault_file, "typing-bench", "Typing"); !placed) {
    fmt::print("typing: could not place the vault: {}\n", placed.error());
    return 1;
  }
  bench::Window window(xvfb, data.path(), binary);
  if (!window.started()) {
    std::puts("typing: WebKitWebDriver gave no session");
    return 1;
  }
  if (!window.wait_in_page("document.querySelector('.ug-vault.selected') && document.querySelector('.ug-input')", 60s) ||
      !window.type_into(".ug-input", bench::kScaleVaultPassphrase + "\xEE\x80\x87") ||
      !window.wait_in_page("document.querySelector('.layout') && document.querySelector('.sidebar .note-item')", 120s)) {
    fmt::print("typing: the vault never opened; the page shows {}\n",
               window.value_in_page("document.body.innerText.slice(0, 300)"));
    return 1;
  }
  unsigned long main_window = 0;
  for (const test::XTopWindow& top : test::top_level_windows(xvfb.display())) {
    if (top.mapped && !top.transient && top.width >= 720) main_window = top.id;
  }
  bench::XTypist typist(xvfb.display());
  if (main_window == 0 || !typist.connected()) {
    std::puts("typing: no main window on the X server");
    return 1;
  }
  typist.focus(main_window);
  fmt::print("typing into the real window ({}), 51 notes; latency = X key sent to the frame after its input painted\n",
             binary);
  std::fflush(stdout);

  for (int lines : sizes) {
    for (const std::string& text : texts) {
      const std::string title = title_of(lines, text);
      if (!open_note(window, title)) {
        fmt::print("typing: the note of {} {} lines never opened\n", lines, text);
        return 1;
      }
      const auto label = [&](const std::string& view, const std::string& caret) {
        return fmt::format("{} {} {} lines, caret {}", view, lines, text, caret);
      };
      for (const std::string& view : views) {
        const bool rich = view == "rich";
        const std::string perf_file = perf_prefix.empty() ? "" : fmt::format("{}-{}-{}-{}.data", perf_prefix, view, lines, text);
        if (view == "preview") {
          // The Preview view shows no text area: keys have nowhere to go.
          fmt::print("{:<36}: no text area in this view\n", fmt::format("{} {} {} lines", view, lines, text));
          continue;
        }
        if (view == "title" || view == "search") {
          // Keys go at the end of the field; the search box is emptied again afterwards.
          const std::string css = view == "title" ? ".title-input" : ".search-box input";
          std::optional<Figures> figures;
          if (place_in_field(window, css, "end")) figures = measure(window, typist, perf_file, quick);
          if (view == "search") {
            window.value_in_page("(() => { const a = document.querySelector('.search-box input');"
                                 " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(a, '');"
                                 " a.dispatchEvent(new Event('input', { bubbles: true })); return true; })()");
          }
          print_row(label(view, "end"), figures);
          continue;
        }
        for (const std::string& caret : carets) {
          std::optional<Figures> figures;
          if (view == "floor") {
            const std::string floor = fmt::format(
                "(() => {{ const line = {}; const f = document.createElement('textarea'); f.className = 'typing-floor';"
                " Object.assign(f.style, {{ position: 'fixed', left: '0', top: '0', width: '50vw', height: '100vh', zIndex: 99999 }});"
                " f.value = Array.from({{ length: {} }}, (_, i) => line(i)).join('\\n'); document.body.append(f); return true; }})()",
                line_script(text), lines);
            if (window.wait_in_page(floor, 20s) && place_in_field(window, ".typing-floor", caret)) {
              figures = measure(window, typist, perf_file, quick);
            }
            window.value_in_page("document.querySelector('.typing-floor').remove()");
            print_row(label(view, caret), figures);
            continue;
          }
          const bool chosen =
              rich ? click_button(window, "Editing mode", "Rich") && window.wait_in_page("document.querySelector('.rich-editor p')", 120s)
                   : click_button(window, "Editing mode", "MD") &&
                         click_button(window, "View", view == "edit" ? "Edit" : "Split") &&
                         window.wait_in_page("document.querySelector('.md-textarea')", 20s);
          if (chosen && place_caret(window, rich, caret)) figures = measure(window, typist, perf_file, quick);
          print_row(label(view, caret), figures);
          for (double pause : pauses) {
            print_opened(label(view, caret), pause, type_after_opening(window, typist, title, rich, caret, pause));
          }
        }
      }
      click_button(window, "Editing mode", "MD");
      click_button(window, "View", "Split");
    }
  }
  return 0;
}
