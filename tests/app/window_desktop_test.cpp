// What a user meets in the real desktop window: the application's own dialogs, a small window,
// files dropped from a file manager and images pasted from the desktop's clipboard, the graph.
#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "window_session.hpp"
#include "x_windows.hpp"

namespace quorvel::test {
namespace {

class DesktopWindowTest : public WindowSession {
 protected:
  // The smallest size the window allows.
  void shrink_to_smallest() {
    auto resized = client->Post("/session/" + session + "/window/rect", R"({"width":720,"height":480})", "application/json");
    ASSERT_TRUE(resized);
    ASSERT_TRUE(wait_in_page("window.innerWidth <= 720 && window.innerHeight <= 480"));
  }

  std::optional<XTopWindow> main_window() {
    std::optional<XTopWindow> main;
    for (const XTopWindow& window : top_level_windows(xvfb.display())) {
      if (window.mapped && !window.transient && window.width >= 720) main = window;
    }
    return main;
  }

  bool wait_for_no_dialog(std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      bool open = false;
      for (const XTopWindow& window : top_level_windows(xvfb.display())) open = open || (window.transient && window.mapped);
      if (!open) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

// Text typed a moment before the application ends is saved first: "Quit Quorvel" and the window's
// close button both wait for the page's saves. No process is killed; the application ends as the
// user makes it end, then starts again on the same data.
TEST_F(DesktopWindowTest, TextTypedJustBeforeLeavingIsThereAfterARestart) {
  create_vault("Leaving", "leaving-pass");
  for (const std::string way : {"tray-quit", "window-close"}) {
    SCOPED_TRACE(way);
    const std::string title_text = "Last words before " + way;
    ASSERT_TRUE(click(find("css selector", ".sidebar .sb-new-btn")));
    std::string title = find("css selector", ".title-input");
    ASSERT_FALSE(title.empty());
    ASSERT_TRUE(type(title, title_text));
    ASSERT_TRUE(wait_in_page("document.querySelector('.md-textarea')")) << "no text area";
    ASSERT_TRUE(type(find("css selector", ".md-textarea"), "typed just before leaving"));
    // The status says that a save is pending, not that the note is saved.
    EXPECT_EQ(execute("arguments[0](document.querySelector('.editor-footer .status')?.textContent ?? '')"), "Saving…");
    // At once, well inside the autosave's delay.
    if (way == "tray-quit") {
      execute(R"JS(const done = arguments[0];
        fetch("ipc://localhost/host/test_tray", { method: "POST", headers: { "Content-Type": "application/json" },
                                                  body: JSON.stringify({ id: "tray-quit" }) }).catch(() => undefined);
        done(true);)JS");
    } else {
      bool asked = false;
      for (const XTopWindow& window : top_level_windows(xvfb.display())) {
        if (!asked && window.mapped && !window.transient) asked = ask_window_to_close(xvfb.display(), window.id);
      }
      ASSERT_TRUE(asked) << "no window to close";
    }

    wait_for_end_and_restart("leaving-pass");
    json stored = stored_body(title_text);
    EXPECT_EQ(stored, "typed just before leaving");
  }
}

// A save that failed (a full disk) keeps the application open: quitting and closing the window
// ask to try again or to leave without the changes; trying again while the disk is still full
// stays, and once it has room the text is stored and the application ends.
TEST_F(DesktopWindowTest, AFailedSaveKeepsTheApplicationOpenUntilItIsStored) {
  create_vault("Full disk", "full-pass");
  ASSERT_TRUE(click(find("css selector", ".sidebar .sb-new-btn")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Kept on a full disk"));
  ASSERT_TRUE(wait_in_page("document.querySelector('.md-textarea')")) << "no text area";
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled")) << "the note was never stored";
  fail_saves(true);
  ASSERT_TRUE(type(find("css selector", ".md-textarea"), "typed on a full disk"));
  ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"));

  auto still_running = [&] {
    std::this_thread::sleep_for(1500ms);
    auto url = client->Get("/session/" + session + "/url");
    return url && url->status == 200;
  };
  const std::string quit = R"JS(fetch("ipc://localhost/host/test_tray", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ id: "tray-quit" }) }).catch(() => undefined);
      arguments[0](true);)JS";

  // Quit, then the window's close button, each answered with "Try Again" while the disk is full.
  execute(quit);
  json question = answer_dialog(false);
  ASSERT_TRUE(question.is_string()) << question;
  EXPECT_NE(question.get<std::string>().find("database or disk is full"), std::string::npos) << question;
  EXPECT_TRUE(still_running()) << "the application ended with the text unsaved";
  std::optional<XTopWindow> window = main_window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(ask_window_to_close(xvfb.display(), window->id));
  answer_dialog(false);
  ASSERT_TRUE(still_running()) << "the window closed with the text unsaved";
  EXPECT_EQ(execute("arguments[0](document.querySelector('.md-textarea').value)"), "typed on a full disk");
  EXPECT_TRUE(wait_in_page("document.querySelector('.status-bar').textContent.includes('Save failed')"));

  // With room on the disk again, trying again stores the text and the application ends.
  fail_saves(false);
  execute(quit);
  answer_dialog(false);
  wait_for_end_and_restart("full-pass");
  json stored = stored_body("Kept on a full disk");
  EXPECT_EQ(stored, "typed on a full disk");
}

TEST_F(DesktopWindowTest, PageDialogsAreTheApplicationsOwnAndAnswerThePage) {
  ASSERT_TRUE(wait_in_page("document.readyState === 'complete'"));
  struct Case {
    std::string script;  // opens the dialog; its answer lands in window.answer
    std::vector<std::string> keys;
    json answer;
  };
  std::vector<Case> cases = {
      {"window.prompt('New name', 'Old name')", {"Return"}, "Old name"},
      {"window.prompt('New name', 'Old name')", {"Escape"}, nullptr},
      {"window.confirm('Delete folder? Notes inside will move to root.')", {"Return"}, true},
      {"window.confirm('Delete folder? Notes inside will move to root.')", {"Escape"}, false},
      {"(window.alert('Rename failed: x'), 'closed')", {"Return"}, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " answered with " + c.keys.front());
    execute("window.answer = undefined; setTimeout(() => { window.answer = " + c.script +
            "; }, 0); arguments[0](true);");
    std::optional<XTopWindow> dialog = wait_for_dialog();
    ASSERT_TRUE(dialog) << "no dialog window appeared";
    EXPECT_EQ(dialog->title, "Quorvel");
    // Keys go to the focused dialog; it may take a moment to take the focus.
    bool closed = false;
    for (int attempt = 0; attempt < 50 && !closed; ++attempt) {
      ASSERT_TRUE(press_keys(xvfb.display(), c.keys, dialog->id));
      closed = wait_for_no_dialog(1s);
    }
    ASSERT_TRUE(closed) << "the dialog stayed open";
    ASSERT_TRUE(wait_in_page("window.answer !== undefined"));
    EXPECT_EQ(execute("arguments[0](window.answer)"), c.answer);
  }
}

// At the smallest size the window allows, with the note list shown: one toolbar row, the note's
// actions and the menus inside the window, room to write.
TEST_F(DesktopWindowTest, SmallestWindowKeepsItsLayout) {
  create_vault("Small");
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "A note in a small window"));
  ASSERT_TRUE(click(find("css selector", "button[aria-label='Toggle note list']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.note-list')"));
  shrink_to_smallest();
  // The stored note's actions are enabled once its first save is in.
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled"));

  json layout = execute(R"JS(
    const done = arguments[0];
    requestAnimationFrame(() => {
      const inside = (el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      };
      const row = document.querySelector('.editor-toolbar .editor-action-btn.primary').getBoundingClientRect().height;
      done({
        deleteInside: inside(document.querySelector('.delete-btn')),
        saveInside: inside(document.querySelector('.editor-action-btn.primary')),
        toolbarRows: Math.round(document.querySelector('.editor-toolbar').getBoundingClientRect().height / row),
        textWidth: Math.round(document.querySelector('.md-textarea').getBoundingClientRect().width),
      });
    });
  )JS");
  EXPECT_EQ(layout["deleteInside"], true) << layout.dump();
  EXPECT_EQ(layout["saveInside"], true) << layout.dump();
  EXPECT_EQ(layout["toolbarRows"], 1) << layout.dump();
  EXPECT_GE(layout["textWidth"].get<int>(), 250) << layout.dump();
  keep_screenshot("window-720x480.png");

  // The sidebar's more-actions menu and the toolbar's folded tools open inside the window.
  ASSERT_TRUE(click(find("css selector", "button[aria-label='More actions']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.more-actions-menu')"));
  json menu = execute(R"JS(
    const box = document.querySelector('.more-actions-menu').getBoundingClientRect();
    arguments[0](box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight);
  )JS");
  EXPECT_EQ(menu, true);
  ASSERT_TRUE(click(find("css selector", "button[aria-label='More tools']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.tb-foldable.open')"));
  EXPECT_TRUE(wait_in_page("[...document.querySelectorAll('.tb-foldable.open .seg-btn')].some((b) => b.textContent === 'Split')"));
  keep_screenshot("window-720x480-tools.png");
}

// At the smallest size: the status bar shows its last chip whole, a tall dialog fits and scrolls
// inside and closes on Escape, and a wikilink's card near the right edge stays in the window.
TEST_F(DesktopWindowTest, SmallestWindowKeepsDialogsAndCardsInside) {
  create_vault("Inside");
  shrink_to_smallest();
  std::optional<XTopWindow> main = main_window();
  ASSERT_TRUE(main);

  const std::string status_bar = R"JS(
    const chips = [...document.querySelectorAll('.status-bar .sb-chip')];
    const last = chips[chips.length - 1];
    arguments[0]({ text: last.textContent, inside: last.getBoundingClientRect().right <= innerWidth,
                   whole: last.scrollWidth <= last.clientWidth, chips: chips.length,
                   sync: document.querySelector('.status-bar .sb-sync')?.textContent ?? null });
  )JS";
  json bar = execute(status_bar);
  EXPECT_EQ(bar["text"], "Ctrl+⇧P") << bar.dump();
  EXPECT_EQ(bar["inside"], true) << bar.dump();
  EXPECT_EQ(bar["whole"], true) << bar.dump();
  EXPECT_EQ(bar["sync"], "Not signed in") << bar.dump();

  ASSERT_TRUE(click(find("css selector", "button[aria-label='More actions']")));
  ASSERT_TRUE(click(find("xpath", "//div[contains(@class,'more-actions-menu')]//button[starts-with(normalize-space(.),'Sync')]")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.sync-panel')"));
  const std::string inside_window = R"JS(
    const inside = (el) => {
      const box = el.getBoundingClientRect();
      return box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
    };)JS";
  json dialog = execute(inside_window + R"JS(
    const panel = document.querySelector('.sync-panel');
    const close = [...panel.querySelectorAll('button')].find((b) => b.textContent === 'Close');
    const closeInside = inside(close);
    panel.scrollTop = panel.scrollHeight;
    const last = panel.lastElementChild;
    arguments[0]({ panel: inside(panel), close: closeInside, scrolls: panel.scrollHeight > panel.clientHeight,
                   lastReached: last.getBoundingClientRect().bottom <= panel.getBoundingClientRect().bottom + 1 });
  )JS");
  EXPECT_EQ(dialog["panel"], true) << dialog.dump();
  EXPECT_EQ(dialog["close"], true) << dialog.dump();
  EXPECT_EQ(dialog["lastReached"], true) << dialog.dump();
  execute("document.querySelector('.sync-panel').scrollTop = 0; arguments[0](true);");
  keep_screenshot("window-720x480-sync-dialog.png");
  ASSERT_TRUE(press_keys(xvfb.display(), {"Escape"}, main->id));
  EXPECT_TRUE(wait_in_page("!document.querySelector('.sync-panel')", 20s)) << "Escape left the sync dialog open";

  // A note to link to, then a note whose paragraphs end in links at every place of a line.
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Target"));
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled")) << "the note was never stored";
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.title-input')?.value === ''"));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Links"));
  json written = execute(R"JS(
    const area = document.querySelector('.md-textarea');
    const text = Array.from({ length: 60 }, (_, k) => 'w '.repeat(k + 1) + '[[Target]]').join('\n\n');
    area.focus();
    document.execCommand('insertText', false, text);
    arguments[0](area.value.length);
  )JS");
  ASSERT_TRUE(written.is_number()) << last_reply;
  ASSERT_TRUE(wait_in_page("/ [0-9]{4,} chars/.test(document.querySelector('.editor-footer').textContent)", 20s))
      << execute("arguments[0](document.querySelector('.editor-footer').textContent)");
  // With a long vault name and every chip of a note shown, the last chip still shows whole.
  execute("document.querySelector('.status-bar .sb-chip').lastChild.textContent = 'A vault with a rather long name'.repeat(3); arguments[0](true);");
  ASSERT_TRUE(wait_in_page("document.querySelectorAll('.status-bar .sb-chip').length >= 5"))
      << execute("arguments[0](document.querySelector('.status-bar').textContent)");
  bar = execute(status_bar);
  EXPECT_EQ(bar["text"], "Ctrl+⇧P") << bar.dump();
  EXPECT_EQ(bar["inside"], true) << bar.dump();
  EXPECT_EQ(bar["whole"], true) << bar.dump();
  keep_screenshot("window-720x480-status-bar.png");
  ASSERT_TRUE(press_keys(xvfb.display(), {"Control_L", "p"}, main->id));
  ASSERT_TRUE(wait_in_page("document.querySelectorAll('.md-preview a.wikilink:not(.broken)').length === 60"))
      << execute(R"JS(arguments[0]({ links: document.querySelectorAll('.md-preview a.wikilink').length,
                       preview: !!document.querySelector('.md-preview'),
                       body: document.querySelector('.md-textarea')?.value.length ?? null }))JS");
  // The link whose end stands furthest right, on one line.
  json link = execute(R"JS(
    const links = [...document.querySelectorAll('.md-preview a.wikilink')].filter((a) => a.getClientRects().length === 1);
    const right = links.reduce((best, a) => (a.getBoundingClientRect().right > best.getBoundingClientRect().right ? a : best));
    right.id = 'rightmost';
    right.scrollIntoView({ block: 'center' });
    requestAnimationFrame(() => {
      const box = right.getBoundingClientRect();
      arguments[0]({ x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2), right: box.right });
    });
  )JS");
  ASSERT_TRUE(link.is_object()) << last_reply;
  EXPECT_GT(link["right"].get<double>(), 720 - 120) << link.dump();
  ASSERT_TRUE(move_pointer(xvfb.display(), main->x + 300, main->y + 200, main->x + link["x"].get<int>(),
                           main->y + link["y"].get<int>()));
  ASSERT_TRUE(wait_in_page("document.querySelector('.wikilink-preview-title')?.textContent === 'Target'", 20s))
      << execute("arguments[0](!!document.querySelector('.wikilink-preview'))");
  json card = execute(inside_window + R"JS(
    arguments[0]({ card: inside(document.querySelector('.wikilink-preview')),
                   tooltip: document.getElementById('rightmost').getAttribute('title') });
  )JS");
  EXPECT_EQ(card["card"], true) << card.dump();
  EXPECT_EQ(card["tooltip"], nullptr) << card.dump();
  keep_screenshot("window-720x480-hover-card.png");
}

// From the smallest window up, the editor's toolbar keeps one row with Delete in it, with the
// note list hidden and shown; its tools fold only where they would not fit.
TEST_F(DesktopWindowTest, ToolbarKeepsOneRowAtEveryWidth) {
  create_vault("Widths");
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "A note at every width"));
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled")) << "the note was never stored";
  const std::string one_row = R"JS(
    (() => {
      const bar = document.querySelector('.editor-toolbar').getBoundingClientRect();
      const row = document.querySelector('.editor-toolbar .editor-action-btn.primary').getBoundingClientRect().height;
      const del = document.querySelector('.editor-toolbar .delete-btn').getBoundingClientRect();
      return bar.height < row * 1.5 && del.width > 0 && del.top < bar.top + row && del.right <= Math.min(bar.right, innerWidth) + 0.5;
    })()
  )JS";
  for (bool note_list : {false, true}) {
    if (note_list) {
      ASSERT_TRUE(click(find("css selector", "button[aria-label='Toggle note list']")));
      ASSERT_TRUE(wait_in_page("document.querySelector('.note-list')"));
    }
    for (int width : {1400, 1100, 900, 720}) {
      SCOPED_TRACE(std::to_string(width) + " px wide, note list " + (note_list ? "shown" : "hidden"));
      auto resized = client->Post("/session/" + session + "/window/rect",
                                  "{\"width\":" + std::to_string(width) + ",\"height\":700}", "application/json");
      ASSERT_TRUE(resized);
      ASSERT_TRUE(wait_in_page("Math.abs(window.innerWidth - " + std::to_string(width) + ") <= 40"));
      EXPECT_TRUE(wait_in_page(one_row, 20s)) << execute(R"JS(
        const bar = document.querySelector('.editor-toolbar');
        arguments[0]({ width: innerWidth, bar: bar.getBoundingClientRect().toJSON(), narrow: bar.classList.contains('narrow'),
                       del: document.querySelector('.delete-btn').getBoundingClientRect().toJSON() });
      )JS").dump();
      // The snapshot is of a frame drawn after the fold.
      execute("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
      keep_screenshot("window-toolbar-" + std::to_string(width) + (note_list ? "-notelist" : "") + ".png");
      // Still so once everything on the way (labels, the first save's buttons) has been drawn.
      EXPECT_EQ(execute("arguments[0](" + one_row + ")"), true);
    }
  }
}

// A file dragged from a file manager arrives as a file:// address; an image copied on the desktop
// stays on its clipboard. Both become sealed attachments of the note; a path never becomes text.
TEST_F(DesktopWindowTest, FilesFromTheDesktopBecomeAttachments) {
  create_vault("Files");
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Dropped"));
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled")) << "the note was never stored";

  std::filesystem::path files = home / "desk";
  std::filesystem::create_directories(files);
  std::ofstream(files / "drop me.txt") << "dropped bytes";
  ASSERT_EQ(::mkfifo((files / "pipe").c_str(), 0600), 0);
  auto uri = [](const std::filesystem::path& path) {
    char* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string address = text;
    g_free(text);
    return address;
  };

  std::optional<XTopWindow> main = main_window();
  ASSERT_TRUE(main);
  json area = execute(R"JS(
    const box = document.querySelector('.md-textarea').getBoundingClientRect();
    arguments[0]([Math.round(box.left + box.width / 2), Math.round(box.top + 40)]);
  )JS");
  ASSERT_TRUE(area.is_array()) << last_reply;
  // What the page saw of the drag, for a failure to show.
  execute(R"JS(
    window.dragSeen = [];
    for (const kind of ['dragenter', 'dragover', 'drop']) {
      document.addEventListener(kind, (e) => {
        if (kind === 'drop') window.dragSeen.push('drop:' + e.dataTransfer.getData('text/uri-list') + '|' + e.dataTransfer.files.length);
      }, true);
    }
    arguments[0](true);
  )JS");

  ChildProcess source({QUORVEL_DESKTOP_SOURCE_BINARY, "drag", "1160", "60", uri(files / "drop me.txt"), uri(files / "pipe")},
                      xvfb.environment());
  ASSERT_EQ(source.read_line(30s), "ready") << source.read_all_stderr(1s);
  ASSERT_TRUE(drag_pointer(xvfb.display(), 1210, 100, main->x + area[0].get<int>(), main->y + area[1].get<int>()));

  // Attachments are named in the body by their id; the bytes come back from the vault.
  const std::string body = "document.querySelector('.md-textarea').value";
  ASSERT_TRUE(wait_in_page(body + ".includes('[drop me.txt](quorvel-attachment:')", 40s))
      << execute("arguments[0](" + body + ")") << execute("arguments[0](JSON.stringify(window.dragSeen))")
      << execute("arguments[0](document.querySelector('.editor-footer').textContent)")
      << source.read_all_stderr(1s);
  EXPECT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.includes('pipe: not a regular file')"));
  EXPECT_EQ(execute("arguments[0](" + body + ".includes('file:') || " + body + ".includes('/desk/'))"), false);
  const std::string load_by_name = R"JS(
    const name = arguments[0];
    const done = arguments[1];
    const body = document.querySelector('.md-textarea').value;
    const id = body.slice(body.indexOf('[' + name + '](quorvel-attachment:')).match(/quorvel-attachment:([^)]+)/)[1];
    fetch('ipc://localhost/load_attachment', { method: 'POST', body: JSON.stringify({ id }) })
      .then((r) => r.json()).then((a) => done([a.mime, a.data_b64]), (e) => done(String(e)));
  )JS";
  auto load = [&](const std::string& name) {
    json request = {{"script", load_by_name}, {"args", json::array({name})}};
    auto reply = client->Post("/session/" + session + "/execute/async", request.dump(), "application/json");
    return reply ? json::parse(reply->body)["value"] : json();
  };
  EXPECT_EQ(load("drop me.txt"), json::array({"text/plain", "ZHJvcHBlZCBieXRlcw=="}));
  source.terminate();
  source.wait(10s);

  // An image copied on the desktop, pasted with the keyboard into the note.
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(red, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, (files / "copied.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(red);
  ChildProcess copier({QUORVEL_DESKTOP_SOURCE_BINARY, "copy-image", (files / "copied.png").string()},
                      xvfb.environment());
  ASSERT_EQ(copier.read_line(30s), "ready") << copier.read_all_stderr(1s);
  ASSERT_TRUE(click(find("css selector", ".md-textarea")));
  ASSERT_TRUE(press_keys(xvfb.display(), {"Control_L", "v"}, main->id));
  ASSERT_TRUE(wait_in_page(body + ".includes('![image.png](quorvel-attachment:')", 40s))
      << execute("arguments[0](" + body + ")");
  json image = load("image.png");
  ASSERT_TRUE(image.is_array()) << image.dump();
  EXPECT_EQ(image[0], "image/png");
  EXPECT_TRUE(image[1].get<std::string>().starts_with("iVBORw0KGgo")) << image.dump();
  copier.terminate();
  copier.wait(10s);
}

// The graph view in the window, which has no GPU: nodes, lines and labels drawn, and a node found
// under the pointer shows its card.
TEST_F(DesktopWindowTest, GraphViewDrawsAndFindsNodes) {
  create_vault("Graphs");
  json saved = execute(R"JS(
    const done = arguments[0];
    const save = (title, body, tags) => fetch("ipc://localhost/save_note", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ id: null, folderId: null, title, body, tags }),
    }).then((reply) => reply.ok);
    Promise.all([
      save("Project plan", "Milestones. See [[Launch checklist]] and [[Budget]].", ["work"]),
      save("Launch checklist", "Steps before the release.", ["work"]),
      save("Budget", "Costs, quarter by quarter.", ["finance"]),
    ]).then((oks) => done(oks.every(Boolean)), (error) => done(String(error)));
  )JS");
  ASSERT_EQ(saved, true) << saved.dump();
  ASSERT_TRUE(click(find("css selector", ".sidebar button[aria-label='Graph view']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.gv-host')?.dataset.settled === 'true' && "
                           "document.querySelector('.gv-host').dataset.lines === 'true'"))
      << "the graph never came to rest with its lines drawn";
  // The framing after the layout's stop ends before the nodes are looked at.
  std::this_thread::sleep_for(1500ms);

  // Where each node is, and whether the canvas shows more than its background there and halfway
  // along the link from the plan to its budget.
  json seen = execute(R"JS(
    const done = arguments[0];
    requestAnimationFrame(() => {
      const host = document.querySelector(".gv-host");
      const canvas = host.querySelector("canvas");
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      const ctx = canvas.getContext("2d");
      const painted = (x, y) => {
        const [r, g, b, a] = ctx.getImageData(x * scale, y * scale, 1, 1).data;
        return a > 0 && !(r === 15 && g === 15 && b === 16);
      };
      const at = (node) => host.forceGraph.graph2ScreenCoords(node.x, node.y);
      const nodes = host.forceGraph.graphData().nodes.map((node) => ({ title: node.node.title, ...at(node) }));
      const plan = nodes.find((n) => n.title === "Project plan");
      const budget = nodes.find((n) => n.title === "Budget");
      done({
        nodes: nodes.map((n) => ({ ...n, painted: painted(n.x, n.y), page: { x: box.left + n.x, y: box.top + n.y } })),
        line: painted((plan.x + budget.x) / 2, (plan.y + budget.y) / 2),
      });
    });
  )JS");
  ASSERT_EQ(seen["nodes"].size(), 3u) << seen.dump();
  for (const auto& node : seen["nodes"]) EXPECT_EQ(node["painted"], true) << seen.dump();
  EXPECT_EQ(seen["line"], true) << seen.dump();
  keep_screenshot("window-graph-view.png");

  const auto& budget = *std::ranges::find_if(seen["nodes"], [](const json& n) { return n["title"] == "Budget"; });
  json move = {{"actions",
                {{{"type", "pointer"},
                  {"id", "mouse"},
                  {"parameters", {{"pointerType", "mouse"}}},
                  {"actions",
                   {{{"type", "pointerMove"},
                     {"origin", "viewport"},
                     {"x", static_cast<int>(budget["page"]["x"].get<double>())},
                     {"y", static_cast<int>(budget["page"]["y"].get<double>())}}}}}}}};
  auto moved = client->Post("/session/" + session + "/actions", move.dump(), "application/json");
  ASSERT_TRUE(moved && moved->status == 200) << (moved ? moved->body : "no reply");
  EXPECT_TRUE(wait_in_page("document.querySelector('.gv-node-card')?.textContent.startsWith('Budget')", 20s))
      << execute("arguments[0](document.querySelector('.gv-node-card')?.textContent ?? 'no card')");
}

// Share of a frame's pixels that are near white, and that are pure black.
struct FrameLight {
  double white = 0;
  double black = 0;
};

FrameLight frame_light(const WindowPixels& shot) {
  std::size_t white = 0;
  std::size_t black = 0;
  for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
    int r = shot.rgb[i];
    int g = shot.rgb[i + 1];
    int b = shot.rgb[i + 2];
    if (r > 225 && g > 225 && b > 225) ++white;
    if (r == 0 && g == 0 && b == 0) ++black;
  }
  const double pixels = static_cast<double>(shot.rgb.size() / 3);
  return {static_cast<double>(white) / pixels, static_cast<double>(black) / pixels};
}

// Saves the frame, and draws it a quarter of its size into its place on the contact sheet.
void save_png(const WindowPixels& shot, const std::filesystem::path& path, GdkPixbuf* sheet, int place) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(shot.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, shot.width, shot.height,
                                               shot.width * 3, nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  int width = gdk_pixbuf_get_width(sheet) / 5;
  int height = gdk_pixbuf_get_height(sheet) / 4;
  int x = (place % 5) * width;
  int y = (place / 5) * height;
  gdk_pixbuf_scale(pixbuf, sheet, x + 2, y + 2, width - 4, height - 4, x + 2, y + 2,
                   static_cast<double>(width - 4) / shot.width, static_cast<double>(height - 4) / shot.height,
                   GDK_INTERP_BILINEAR);
  g_object_unref(pixbuf);
}

// The window from its first frame on, every 50 ms for a second: dark all along in the dark theme,
// never the toolkit's white nor an empty black view before the page paints.
TEST(DesktopWindowStart, ShowsNoWhiteOrBlackFrame) {
  // While many X servers start and stop side by side, a fresh server's display can still be
  // unreachable for a while; the application then exits at once, and the whole start is tried
  // again on a new server, a little later each time.
  std::optional<Xvfb> server;
  std::optional<ChildProcess> started;
  std::optional<XTopWindow> window;
  std::string failure;
  TempDir home;
  for (int attempt = 0; attempt < 5 && !window; ++attempt) {
    started.reset();
    if (attempt > 0) std::this_thread::sleep_for(attempt * 500ms);
    server.emplace();
    ASSERT_FALSE(server->display().empty());
    // The application starts only once the display takes clients: an attempt is not spent on a
    // server that cannot be reached yet.
    if (!display_answers(server->display(), 10'000)) {
      failure = "the display " + server->display() + " took no client within 10 s";
      continue;
    }
    started.emplace(std::vector<std::string>{QUORVEL_AUTOMATION_BINARY},
                    server->environment((home / "data").string()));
    ASSERT_TRUE(started->started());
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!window && std::chrono::steady_clock::now() < deadline && !started->wait(0ms)) {
      for (const XTopWindow& candidate : top_level_windows(server->display())) {
        if (candidate.mapped && !candidate.transient && candidate.width >= 720) window = candidate;
      }
      if (!window) std::this_thread::sleep_for(5ms);
    }
    if (!window) failure = started->read_all_stderr(1s) + " (display " + server->display() + ")";
  }
  Xvfb& xvfb = *server;
  ChildProcess& app = *started;
  ASSERT_TRUE(window) << "the window never appeared: " << failure;

  std::filesystem::path folder = std::filesystem::path(QUORVEL_ARTIFACTS_DIR) / "start-frames";
  std::filesystem::create_directories(folder);
  GdkPixbuf* sheet = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5 * 280, 4 * 200);
  gdk_pixbuf_fill(sheet, 0x808080ff);
  auto first = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 20; ++frame) {
    std::this_thread::sleep_until(first + frame * 50ms);
    std::optional<WindowPixels> shot = capture_window(xvfb.display(), window->id);
    ASSERT_TRUE(shot) << "frame " << frame << " could not be read";
    char name[32];
    std::snprintf(name, sizeof name, "start-%03d.png", frame * 50);
    save_png(*shot, folder / name, sheet, frame);
    FrameLight light = frame_light(*shot);
    EXPECT_LT(light.white, 0.02) << name << " is light";
    EXPECT_LT(light.black, 0.02) << name << " is black";
  }
  gdk_pixbuf_save(sheet, (folder / "contact-sheet.png").c_str(), "png", nullptr, nullptr);
  g_object_unref(sheet);
  app.terminate();
  app.wait(10s);
}

}  // namespace
}  // namespace quorvel::test
