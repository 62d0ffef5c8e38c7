// What a user meets in the real desktop window: the application's own dialogs, a small window,
// files dropped from a file manager and images pasted from the desktop's clipboard.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "window_session.hpp"
#include "x_windows.hpp"

namespace quorvel::test {
namespace {

class DesktopWindowTest : public WindowSession {
 protected:
  void create_vault(const std::string& name) {
    std::string field = find("css selector", "input[placeholder='Vault name (e.g. Personal, Work)']");
    ASSERT_FALSE(field.empty()) << "no vault gate: " << last_reply;
    ASSERT_TRUE(type(field, name));
    ASSERT_TRUE(type(find("css selector", "input[placeholder='Passphrase (≥ 4 chars)']"), "desk-pass"));
    ASSERT_TRUE(click(find("xpath", "//button[text()='Create vault']")));
    ASSERT_TRUE(wait_in_page("document.querySelector('.layout')")) << "vault not opened";
  }

  // The page's dialogs as the X server sees them: windows that belong to the main window.
  std::optional<XTopWindow> wait_for_dialog(std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const XTopWindow& window : top_level_windows(xvfb.display())) {
        if (window.transient && window.mapped) return window;
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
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
  auto resized = client->Post("/session/" + session + "/window/rect", R"({"width":720,"height":480})", "application/json");
  ASSERT_TRUE(resized);
  ASSERT_TRUE(wait_in_page("window.innerWidth <= 720 && window.innerHeight <= 480"));
  // The stored note's actions are enabled once its first save is in.
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled"));

  json layout = execute(R"JS(
    const done = arguments[0];
    requestAnimationFrame(() => {
      const inside = (el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      };
      const row = document.querySelector('.editor-toolbar .editor-action-btn').getBoundingClientRect().height;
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
  double pixels = static_cast<double>(shot.rgb.size() / 3);
  return {white / pixels, black / pixels};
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
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  TempDir home;
  ChildProcess app({QUORVEL_AUTOMATION_BINARY},
                   {{"DISPLAY", xvfb.display()},
                    {"XDG_DATA_HOME", (home / "data").string()},
                    {"DBUS_SESSION_BUS_ADDRESS", ""},
                    {"WAYLAND_DISPLAY", ""}});
  ASSERT_TRUE(app.started());

  std::optional<XTopWindow> window;
  auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!window && std::chrono::steady_clock::now() < deadline && !app.wait(0ms)) {
    for (const XTopWindow& candidate : top_level_windows(xvfb.display())) {
      if (candidate.mapped && !candidate.transient && candidate.width >= 720) window = candidate;
    }
    if (!window) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(window) << "the window never appeared";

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
