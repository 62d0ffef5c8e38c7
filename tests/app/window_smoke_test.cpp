// The real window under a private X server, driven through WebKitWebDriver.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "http_server_thread.hpp"
#include "window_session.hpp"
#include "x_keyboard.hpp"
#include "app/page_files.hpp"
#include "common/base64.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class WindowSmokeTest : public WindowSession {};

TEST_F(WindowSmokeTest, PageCommandsPolicyAndTrayEvent) {
  // Whatever page is embedded, its host module takes over the event queue once it has loaded.
  ASSERT_TRUE(wait_in_page("document.readyState === 'complete' && document.title.includes('Quorvel') && "
                           "(document.getElementById('app')?.childElementCount > 0 || "
                           "document.body.dataset.ready === 'true')"))
      << "page never loaded: " << last_reply;
  // The probe speaks the command channel as the page does, records the events the page's
  // dispatcher receives, and adds one outside link to click.
  execute(R"JS(
    const done = arguments[0];
    const received = [];
    const invoke = async (name, args) => {
      const response = await fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args ?? {}) });
      const value = await response.json();
      if (!response.ok) throw value;
      return value;
    };
    // The page may install its dispatcher later; whatever it installs stays behind the probe.
    const events = window.__quorvelEvents;
    let installed = events.dispatch;
    Object.defineProperty(events, 'dispatch', {
      configurable: true,
      get: () => (name, payload) => {
        received.push({ name, payload });
        if (installed) installed(name, payload);
      },
      set: (dispatch) => { installed = dispatch; },
    });
    window.quorvelTest = { invoke, received };
    const link = document.createElement('a');
    link.id = 'external';
    link.href = 'https://example.invalid/page';
    link.target = '_blank';
    link.textContent = 'external link';
    link.style.cssText = 'position:fixed;top:60px;left:60px;z-index:2147483647;padding:8px;background:#fff';
    document.body.appendChild(link);
    done(true);
  )JS");

  // The window opens at 1100 × 780 and cannot be made smaller than 720 × 480.
  auto rect = client->Get("/session/" + session + "/window/rect");
  ASSERT_TRUE(rect);
  json size = json::parse(rect->body)["value"];
  EXPECT_EQ(size["width"], 1100) << rect->body;
  EXPECT_EQ(size["height"], 780) << rect->body;
  auto shrunk = client->Post("/session/" + session + "/window/rect", R"({"width":500,"height":300})", "application/json");
  ASSERT_TRUE(shrunk);
  size = json::parse(shrunk->body)["value"];
  EXPECT_EQ(size["width"], 720) << shrunk->body;
  EXPECT_EQ(size["height"], 480) << shrunk->body;
  client->Post("/session/" + session + "/window/rect", R"({"width":1100,"height":780})", "application/json");

  json where = execute("arguments[0](location.href)");
  EXPECT_EQ(where, "quorvel-app://localhost/index.html");

  json ok = execute(R"JS(
    const done = arguments[0];
    window.quorvelTest.invoke('vaults_current', {}).then((v) => done({ ok: v }), (e) => done({ err: e }));
  )JS");
  EXPECT_EQ(ok, json({{"ok", nullptr}}));

  json failed = execute(R"JS(
    const done = arguments[0];
    window.quorvelTest.invoke('no_such_command', { vaultId: 'v' }).then((v) => done({ ok: v }), (e) => done({ err: e }));
  )JS");
  EXPECT_EQ(failed, json({{"err", "Command no_such_command not found"}}));
  json locked = execute(R"JS(
    const done = arguments[0];
    fetch('ipc://localhost/list_notes', { method: 'POST', body: '{}' })
      .then(async (r) => done([r.status, await r.json()]), (e) => done(String(e)));
  )JS");
  EXPECT_EQ(locked, json::parse(R"([500, "vault locked"])"));

  // Only POST carries a command; host calls decode their arguments like commands do.
  json other = execute(R"JS(
    const done = arguments[0];
    Promise.all([
      fetch('ipc://localhost/vaults_current').then((r) => r.status),
      fetch('ipc://localhost/vaults_current', { method: 'POST', body: JSON.stringify({ body: 'x'.repeat(2 << 20) }) })
        .then((r) => r.json()),
      fetch('ipc://localhost/host/open_folder_dialog', { method: 'POST', body: '{"title":5}' })
        .then(async (r) => [r.status, await r.json()]),
    ]).then(done, (e) => done(String(e)));
  )JS");
  EXPECT_EQ(other, json::parse(R"([405, null, [400, "invalid args `title` for command `open_folder_dialog`: invalid type: integer `5`, expected a string"]])"));

  // A remote fetch is refused by the policy before any connection is made.
  {
    std::atomic<int> remote_hits{0};
    httplib::Server remote;
    remote.Get("/.*", [&](const httplib::Request&, httplib::Response& response) {
      ++remote_hits;
      response.set_content("{}", "application/json");
    });
    HttpServerThread serving(remote);
    ASSERT_GT(serving.port(), 0) << "the stand-in remote server could not bind";
    ASSERT_TRUE(serving.wait_until_running(10s)) << "the stand-in remote server did not start listening within 10 s";
    json refused = execute("const done = arguments[0]; fetch('http://127.0.0.1:" + std::to_string(serving.port()) +
                           "/x').then(() => done('fetched'), (e) => done('refused'));");
    EXPECT_EQ(refused, "refused") << last_reply;
    EXPECT_EQ(remote_hits.load(), 0);
  }

  // The tray's "Lock vault" reaches the page as an event.
  json played = execute(R"JS(
    const done = arguments[0];
    fetch('ipc://localhost/host/test_tray', { method: 'POST', body: JSON.stringify({ id: 'tray-lock' }) })
      .then((r) => done(r.status), () => done('failed'));
  )JS");
  EXPECT_EQ(played, 200);
  EXPECT_TRUE(wait_in_page("window.quorvelTest.received.some((e) => e.name === 'tray:lock' && e.payload === null)"))
      << "no tray:lock event: " << last_reply;

  // The global chord sends one event per press, none for the release.
  ASSERT_TRUE(press_quick_capture_chord(xvfb.display()));
  EXPECT_TRUE(wait_in_page("window.quorvelTest.received.some((e) => e.name === 'shortcut:quick-capture')"))
      << "no shortcut:quick-capture event: " << last_reply;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(execute("arguments[0](window.quorvelTest.received.filter((e) => e.name === 'shortcut:quick-capture').length)"), 1);

  // A clicked link to another site opens in the desktop's browser; the window stays on its page.
  auto found = client->Post("/session/" + session + "/element",
                            json({{"using", "css selector"}, {"value", "#external"}}).dump(), "application/json");
  ASSERT_TRUE(found);
  std::string element = json::parse(found->body)["value"].begin().value().get<std::string>();
  auto clicked = client->Post("/session/" + session + "/element/" + element + "/click", "{}", "application/json");
  ASSERT_TRUE(clicked);
  std::string opened;
  for (int i = 0; i < 100 && opened.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    std::ifstream in(home / "bin" / "opened.txt");
    std::getline(in, opened);
  }
  EXPECT_EQ(opened, "https://example.invalid/page");
  EXPECT_EQ(execute("arguments[0](location.href)"), "quorvel-app://localhost/index.html");

  keep_screenshot("window-smoke.png");
}

// The page's chunks load from the binary through the page scheme, each with the type the web
// view needs to run or apply it.
TEST_F(WindowSmokeTest, ServesEveryPageFileThroughItsScheme) {
  ASSERT_TRUE(wait_in_page("document.readyState === 'complete'")) << last_reply;
  json expected = json::array();
  for (const app::PageFile& file : app::page_files()) {
    expected.push_back({std::string(file.path), 200, std::string(app::mime_type(file.path)), file.bytes.size()});
  }
  ASSERT_GT(expected.size(), 0u);
  json paths = json::array();
  for (const json& row : expected) paths.push_back(row[0]);
  json served = execute("const done = arguments[0]; Promise.all(" + paths.dump() + R"JS(.map(async (path) => {
      const reply = await fetch(path);
      return [path, reply.status, reply.headers.get('Content-Type'), (await reply.arrayBuffer()).byteLength];
    })).then(done, (e) => done(String(e)));
  )JS");
  EXPECT_EQ(served, expected);
  json missing = execute("const done = arguments[0]; fetch('/no-such-chunk.js').then((r) => done(r.status), (e) => done(String(e)));");
  EXPECT_EQ(missing, 404);
}

// The rich editor in the desktop's own web view: a vault made at the gate, a note typed in
// rich mode and stored as Markdown.
TEST_F(WindowSmokeTest, RichEditingInTheRealView) {
  create_vault("Real");

  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Real rich"));
  // Errors thrown in the page are kept, so that a page that fell over says why.
  execute(R"JS(
    window.pageErrors = [];
    addEventListener('error', (e) => pageErrors.push(String(e.message) + '\n' + (e.error?.stack ?? '')));
    arguments[0](true);
  )JS");
  ASSERT_TRUE(click(find("xpath", "//button[text()='Rich']")));
  std::string rich = find("css selector", ".rich-editor");
  ASSERT_FALSE(rich.empty()) << execute("arguments[0](JSON.stringify(window.pageErrors))");
  ASSERT_TRUE(click(rich));
  ASSERT_TRUE(type(rich, "Typed in WebKit"));
  ASSERT_TRUE(click(find("xpath", "//button[text()='• List']")));

  // Asks the core for the note's stored body; the page polls until the autosave has run.
  execute(R"JS(
    const done = arguments[0];
    const invoke = async (name, args) => {
      const response = await fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args ?? {}) });
      return response.json();
    };
    window.quorvelTest = {
      body: null,
      poll: () => invoke('list_notes', { folderId: null }).then(async (notes) => {
        const note = notes.find((n) => n.title === 'Real rich');
        if (note) window.quorvelTest.body = (await invoke('load_note', { id: note.id })).body;
      }),
    };
    done(true);
  )JS");
  EXPECT_TRUE(wait_in_page("(window.quorvelTest.poll(), window.quorvelTest.body === '-   Typed in WebKit')"))
      << execute("arguments[0](window.quorvelTest.body)");
  keep_screenshot("window-rich.png");
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

// The self-test panel in the desktop's own web view, against a real vault: every step passes and
// the run leaves nothing behind, neither a note nor anything in the trash.
TEST_F(WindowSmokeTest, DiagnosticsPassInTheRealView) {
  create_vault("Diag");

  execute(R"JS(
    dispatchEvent(new KeyboardEvent('keydown', { key: 'P', ctrlKey: true, shiftKey: true, bubbles: true }));
    arguments[0](true);
  )JS");
  std::string input = find("css selector", "input[placeholder='Run a command…']");
  ASSERT_FALSE(input.empty()) << "no palette";
  ASSERT_TRUE(type(input, "diagnostics"));
  ASSERT_TRUE(click(find("xpath", "//div[contains(@class,'palette-row')][.//span[text()='Run diagnostics (test bot)']]")));

  const std::string done =
      "document.querySelector('.diag-panel') && !document.querySelector('.diag-panel .dialog-head .status') && "
      "document.querySelectorAll('.diag-row').length > 0";
  ASSERT_TRUE(wait_in_page(done, 60s)) << "the run did not finish: " << last_reply;
  json rows = execute(R"JS(
    arguments[0]([...document.querySelectorAll('.diag-row')].map((row) => [...row.children].map((c) => c.textContent)));
  )JS");
  ASSERT_TRUE(rows.is_array()) << last_reply;
  EXPECT_EQ(rows.size(), 16u) << rows.dump(1);
  for (const json& row : rows) EXPECT_EQ(row[0], "PASS") << row.dump();
  EXPECT_EQ(execute("arguments[0](document.querySelector('.diag-panel .diag-pass').textContent)"), "16 pass");
  EXPECT_EQ(execute("arguments[0](document.querySelectorAll('.diag-panel .dialog-head .diag-fail').length)"), 0);
  const std::vector<std::string> names = {"IPC: listFolders", "Save note", "Save attachment", "Resolve blob URL"};
  for (std::size_t i = 0; i < names.size() && i < rows.size(); ++i) EXPECT_EQ(rows[i][1], names[i]);
  if (rows.size() == 16u) {
    EXPECT_EQ(rows[15], json::array({"PASS", "Cleanup", "test note deleted"}));
  }
  keep_screenshot("diagnostics.png");

  json left = execute(R"JS(
    const done = arguments[0];
    const invoke = async (name, args) => {
      const response = await fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args ?? {}) });
      return response.json();
    };
    Promise.all([invoke('list_notes', { folderId: null }), invoke('list_trashed_notes', {})])
      .then(async ([notes, trashed]) => done({
        notes: notes.length,
        trashed: await Promise.all(trashed.map(async (note) => [note.title, note.tags,
          (await invoke('list_attachments', { noteId: note.id })).map((a) => a.filename)])),
      }), (e) => done(String(e)));
  )JS");
  // The test note is deleted softly: it stays in the trash, with its attachment, until purged there.
  EXPECT_EQ(left, json::parse(R"({"notes":0,"trashed":[["__diag_test_note__",["_diag"],["diag-test.png"]]]})"))
      << last_reply;
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

// The page's confirmations are the desktop's own message boxes: the question waits for the
// answer, OK gives true, Cancel false, and a notice answers null once dismissed.
TEST_F(WindowSmokeTest, MessageBoxesAnswerThePage) {
  ASSERT_TRUE(wait_in_page("document.readyState === 'complete'")) << last_reply;
  struct Case {
    std::string kind;
    bool accept;
    json answer;
  };
  for (const Case& c : {Case{"confirm", true, true}, Case{"confirm", false, false}, Case{"alert", true, nullptr}}) {
    SCOPED_TRACE(c.kind + (c.accept ? " accepted" : " refused"));
    std::string message = "Permanently delete \"Plan\"? This cannot be undone.";
    execute(R"JS(
      const done = arguments[0];
      window.boxAnswer = undefined;
      fetch('ipc://localhost/host/message_dialog', { method: 'POST', body: JSON.stringify({ kind: ')JS" + c.kind +
            R"JS(', message: 'Permanently delete "Plan"? This cannot be undone.' }) })
        .then((r) => r.json()).then((v) => { window.boxAnswer = { v }; }, (e) => { window.boxAnswer = { e: String(e) }; });
      done(true);
    )JS");
    // The box appears once the request has reached the shell.
    json shown = nullptr;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (shown.is_null() && std::chrono::steady_clock::now() < deadline) {
      shown = execute(std::string(R"JS(
        const done = arguments[0];
        fetch('ipc://localhost/host/test_answer_message_dialog', { method: 'POST', body: '{"accept":)JS") +
                      (c.accept ? "true" : "false") + R"JS(}' }).then((r) => r.json()).then(done, () => done(null));
      )JS");
      if (shown.is_null()) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(shown, message);
    ASSERT_TRUE(wait_in_page("window.boxAnswer !== undefined")) << last_reply;
    EXPECT_EQ(execute("arguments[0](window.boxAnswer)"), json({{"v", c.answer}}));
  }
}

}  // namespace
}  // namespace quorvel::test
