// The pointer in the real window, pressed and moved through the X server as a hand does: what the
// graph view leaves behind when it goes away, the title bar's window move, folders dragged in the
// sidebar.
#include <gtest/gtest.h>

#include "window_session.hpp"
#include "x_windows.hpp"

namespace quorvel::test {
namespace {

class PointerWindowTest : public WindowSession {
 protected:
  std::optional<XTopWindow> main_window() {
    std::optional<XTopWindow> main;
    for (const XTopWindow& window : top_level_windows(xvfb.display())) {
      if (window.mapped && !window.transient && window.width >= 720) main = window;
    }
    return main;
  }

  // The centre of the first element the selector finds whose text holds `text`, on the screen.
  std::optional<std::pair<int, int>> screen_point(const std::string& selector, const std::string& text = "") {
    std::optional<XTopWindow> main = main_window();
    if (!main) return std::nullopt;
    json at = execute("const done = arguments[0]; const el = [...document.querySelectorAll(" + json(selector).dump() +
                      ")].find((e) => e.textContent.includes(" + json(text).dump() + "));"
                      "if (!el) { done(null); } else { const b = el.getBoundingClientRect();"
                      "done([Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]); }");
    if (!at.is_array()) return std::nullopt;
    return std::pair{main->x + at[0].get<int>(), main->y + at[1].get<int>()};
  }

  // Each mouse press and click the page sees, in order, with the element under it.
  void watch_clicks() {
    execute(R"JS(window.clicksSeen = [];
      for (const kind of ["mousedown", "click"]) {
        document.addEventListener(kind, (e) => window.clicksSeen.push(kind + ":" + (e.target.className || e.target.tagName)), true);
      }
      arguments[0](true);)JS");
  }
  std::string clicks_seen() { return execute("arguments[0](JSON.stringify(window.clicksSeen))").dump(); }

  json save_notes(const std::string& calls) {
    return execute(std::string(R"JS(const done = arguments[0];
      const call = (name, args) => fetch("ipc://localhost/" + name, { method: "POST",
        headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
        .then((r) => r.ok ? r.json() : r.text().then((t) => Promise.reject(t)));
      const save = (title, body) => call("save_note", { id: null, folderId: null, title, body, tags: [] });
      )JS") + calls + ".then(() => done(true), (e) => done(String(e)));");
  }

  // Polls a promise in the page until it gives `wanted`, at most for the given time.
  bool wait_for_answer(const std::string& promise, const json& wanted, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (execute("const done = arguments[0]; " + promise + ".then(done, (e) => done(String(e)));") == wanted) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string shown_title() { return execute("arguments[0](document.querySelector('.title-input')?.value ?? null)").dump(); }
};

// After a node of the graph is clicked (its note opens in place of the view), the next click on
// the sidebar opens its note, and a click on the title bar leaves the window where it is while
// the pointer then moves with no button held. A title bar held and dragged still moves the window.
TEST_F(PointerWindowTest, AClickAfterTheGraphIsNotLostAndTheTitleBarLetsGo) {
  create_vault("Pointer");
  json saved = save_notes(R"JS(save("Project plan", "See [[Budget]].").then(() => save("Budget", "Costs.")))JS");
  ASSERT_EQ(saved, true) << saved.dump();
  // Locked and opened again, the page lists the notes stored behind its back.
  ASSERT_TRUE(click(find("css selector", "button[aria-label='Lock vault']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.ug-input')")) << "the vault was not locked";
  ASSERT_TRUE(type(find("css selector", ".ug-input"), "window-pass\xEE\x80\x87"));
  ASSERT_TRUE(wait_in_page("document.querySelectorAll('.sidebar .note-item').length === 2")) << "the notes are not listed";

  ASSERT_TRUE(click(find("css selector", ".sidebar button[aria-label='Graph view']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.gv-host')?.dataset.settled === 'true'")) << "the graph never settled";
  // The view frames the nodes once the layout has stopped, in a short animation: their place is
  // read once it has held for a second.
  const std::string budget_place = R"JS((() => {
      const host = document.querySelector(".gv-host");
      const node = host.forceGraph.graphData().nodes.find((n) => n.node.title === "Budget");
      const at = host.forceGraph.graph2ScreenCoords(node.x, node.y);
      const box = host.querySelector("canvas").getBoundingClientRect();
      return [Math.round(box.left + at.x), Math.round(box.top + at.y)];
    })())JS";
  ASSERT_TRUE(wait_in_page("((place) => { const now = performance.now();"
                           "if (JSON.stringify(place) !== window.budgetPlace) { window.budgetPlace = JSON.stringify(place);"
                           "window.budgetSince = now; } return now - window.budgetSince > 1000; })(" + budget_place + ")"));
  json budget = execute("arguments[0](" + budget_place + ")");
  std::optional<XTopWindow> main = main_window();
  ASSERT_TRUE(main && budget.is_array()) << budget.dump();

  watch_clicks();
  ASSERT_TRUE(move_pointer(xvfb.display(), main->x + 300, main->y + 300, main->x + budget[0].get<int>(),
                           main->y + budget[1].get<int>()));
  ASSERT_TRUE(click_pointer(xvfb.display(), main->x + budget[0].get<int>(), main->y + budget[1].get<int>()));
  ASSERT_TRUE(wait_in_page("document.querySelector('.title-input')?.value === 'Budget'", 20s))
      << "the node's note did not open: " << shown_title() << clicks_seen() << budget.dump() << main->x << "," << main->y
      << execute("const h = document.querySelector('.gv-host'); arguments[0]([h?.title, h?.style.cursor, " + budget_place + "])").dump();

  std::optional<std::pair<int, int>> plan = screen_point(".sidebar .note-item", "Project plan");
  ASSERT_TRUE(plan);
  ASSERT_TRUE(move_pointer(xvfb.display(), main->x + budget[0].get<int>(), main->y + budget[1].get<int>(), plan->first,
                           plan->second));
  ASSERT_TRUE(click_pointer(xvfb.display(), plan->first, plan->second));
  EXPECT_TRUE(wait_in_page("document.querySelector('.title-input')?.value === 'Project plan'", 20s))
      << "the sidebar's click was lost: " << shown_title() << clicks_seen();

  // A click on the title bar's free part: the press has ended before the shell is asked to move
  // the window, so no move may start (a window manager would have the window follow the pointer
  // with no button held). The shell's answer is waited for; a move it started would hold the
  // pointer from then on.
  execute(R"JS(window.dragAnswers = 0; const fetched = window.fetch;
    window.fetch = (url, ...rest) => { const reply = fetched(url, ...rest);
      if (String(url).endsWith("/host/start_drag")) reply.finally(() => window.dragAnswers++);
      return reply; };
    arguments[0](true);)JS");
  std::optional<std::pair<int, int>> title = screen_point(".title-bar .title-text");
  ASSERT_TRUE(title);
  ASSERT_TRUE(move_pointer(xvfb.display(), plan->first, plan->second, title->first, title->second));
  ASSERT_TRUE(click_pointer(xvfb.display(), title->first, title->second));
  ASSERT_TRUE(wait_in_page("window.dragAnswers === 1", 20s)) << clicks_seen();
  EXPECT_FALSE(pointer_grabbed(xvfb.display())) << "a window move started after the button was let go";
  std::optional<XTopWindow> after_click = main_window();
  ASSERT_TRUE(after_click);

  // Held and dragged, the title bar moves the window. The press is away from the click's point, so
  // that the two are not one double click (which maximizes).
  std::optional<std::pair<int, int>> grip = screen_point(".title-bar .title-text");
  ASSERT_TRUE(grip);
  grip->first -= 60;
  ASSERT_TRUE(drag_pointer(xvfb.display(), grip->first, grip->second, grip->first + 120, grip->second + 80));
  auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<XTopWindow> dragged = main_window();
  while (dragged && dragged->x == after_click->x && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    dragged = main_window();
  }
  ASSERT_TRUE(dragged);
  EXPECT_NEAR(dragged->x - after_click->x, 120, 10);
  EXPECT_NEAR(dragged->y - after_click->y, 80, 10);
}

// A folder dragged onto the middle of another folder's row moves into it; dragged onto the top
// quarter of a sibling's row it takes its place before that sibling.
TEST_F(PointerWindowTest, AFolderDraggedOntoAnotherMovesIntoItOrBeforeIt) {
  create_vault("Folders");
  json made = save_notes(R"JS(["Alpha", "Beta", "Gamma"].reduce((chain, name, index) =>
      chain.then(() => call("create_folder", { name, parentId: null })).then((id) =>
        call("set_folder_sort_order", { id, sortOrder: index + 1 })), Promise.resolve()))JS");
  ASSERT_EQ(made, true) << made.dump();
  ASSERT_TRUE(click(find("css selector", "button[aria-label='Lock vault']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.ug-input')")) << "the vault was not locked";
  ASSERT_TRUE(type(find("css selector", ".ug-input"), "window-pass\xEE\x80\x87"));
  ASSERT_TRUE(wait_in_page("document.querySelectorAll('.sidebar .folder').length === 3")) << "the folders are not listed";
  const std::string tree_order =
      "[...document.querySelectorAll('.sidebar .folder .folder-name')].map((e) => e.textContent).join(',')";
  ASSERT_EQ(execute("arguments[0](" + tree_order + ")"), "Alpha,Beta,Gamma");
  // What the core holds: each folder's parent's name (or "-") and its order.
  const std::string stored = R"JS(fetch("ipc://localhost/list_folders", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: "{}" }).then((r) => r.json())
      .then((all) => all.map((f) => f.name + "<" + (all.find((p) => p.id === f.parent_id)?.name ?? "-")).sort().join(",")))JS";
  auto stored_tree = [&] { return execute("const done = arguments[0]; " + stored + ".then(done, (e) => done(String(e)));"); };

  std::optional<std::pair<int, int>> gamma = screen_point(".sidebar .folder", "Gamma");
  std::optional<std::pair<int, int>> alpha = screen_point(".sidebar .folder", "Alpha");
  ASSERT_TRUE(gamma && alpha);
  ASSERT_TRUE(drag_pointer(xvfb.display(), gamma->first, gamma->second, alpha->first, alpha->second));
  EXPECT_TRUE(wait_for_answer(stored, "Alpha<-,Beta<-,Gamma<Alpha", 20s))
      << "the folder did not move into the other: " << stored_tree();
  EXPECT_TRUE(wait_in_page("document.querySelectorAll('.sidebar .folder').length === 2", 20s))
      << "the tree did not follow: " << execute("arguments[0](" + tree_order + ")");

  // The top quarter of Alpha's row: Beta goes before it, at the same level.
  json alpha_box = execute(R"JS(const b = [...document.querySelectorAll(".sidebar .folder")].find((e) => e.textContent.includes("Alpha"))
      .getBoundingClientRect(); arguments[0]([Math.round(b.left + b.width / 2), Math.round(b.top + b.height * 0.12)]);)JS");
  std::optional<std::pair<int, int>> beta = screen_point(".sidebar .folder", "Beta");
  std::optional<XTopWindow> main = main_window();
  ASSERT_TRUE(beta && main && alpha_box.is_array());
  ASSERT_TRUE(drag_pointer(xvfb.display(), beta->first, beta->second, main->x + alpha_box[0].get<int>(),
                           main->y + alpha_box[1].get<int>()));
  EXPECT_TRUE(wait_in_page(tree_order + " === 'Beta,Alpha'", 20s))
      << "the folder was not put before its sibling: " << execute("arguments[0](" + tree_order + ")") << stored_tree();
  EXPECT_EQ(stored_tree(), "Alpha<-,Beta<-,Gamma<Alpha");
}

}  // namespace
}  // namespace quorvel::test
