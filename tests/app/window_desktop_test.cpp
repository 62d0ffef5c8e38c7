// What a user meets in the real desktop window: the application's own dialogs, a small window,
// files dropped from a file manager and images pasted from the desktop's clipboard.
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

}  // namespace
}  // namespace quorvel::test
