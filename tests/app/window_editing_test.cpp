// Editing keys in the real window, pressed on the X server as a keyboard presses them: the find
// bar steps through matches without touching the note, undo and redo work in every text field,
// keys typed fast just before a click on the lock all reach the note, and so do keys typed just
// before the application ends, however it is made to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "window_session.hpp"
#include "x_windows.hpp"

namespace quorvel::test {
namespace {

const std::string kArea = ".md-textarea";

class EditingWindowTest : public WindowSession {
 protected:
  void open_note(const std::string& title) {
    create_vault("Editing");
    ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
    ASSERT_TRUE(type(find("css selector", ".title-input"), title));
    ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled"))
        << "the note was never stored";
    ASSERT_NO_FATAL_FAILURE(find_main_window());
  }

  void find_main_window() {
    main_window = 0;
    for (const XTopWindow& window : top_level_windows(xvfb.display())) {
      if (window.mapped && !window.transient && window.width >= 720) main_window = window.id;
    }
    ASSERT_NE(main_window, 0u) << "no main window on the X server";
  }

  // Shows the note by a click on its title in the sidebar.
  void open_from_sidebar(const std::string& title) {
    ASSERT_NO_FATAL_FAILURE(open_from_sidebar_without_waiting(title));
    ASSERT_TRUE(field_holds(".title-input", title));
  }

  void open_from_sidebar_without_waiting(const std::string& title) {
    ASSERT_TRUE(wait_in_page(
        "((item) => (item?.click(), item))([...document.querySelectorAll('.sidebar .note-item')]"
        ".find((e) => e.textContent.includes(" + json(title).dump() + ")))"));
  }

  // The X key names that type letters and blanks.
  static std::vector<std::string> keys_of(const std::string& text) {
    std::vector<std::string> keys;
    for (char c : text) keys.push_back(c == ' ' ? std::string("space") : std::string(1, c));
    return keys;
  }

  // Sends a signal to the application, as the desktop or a terminal would.
  void signal_application(int signal) {
    const pid_t pid = application_pid();
    ASSERT_GT(pid, 0) << "no application process";
    ASSERT_EQ(::kill(pid, signal), 0);
  }

  // A click made by the page itself, on a control that shows only under the pointer.
  void click_in_page(const std::string& selector) {
    ASSERT_EQ(execute("const control = document.querySelector(" + json(selector).dump() +
                      "); control?.click(); arguments[0](!!control);"),
              json(true))
        << "no " << selector;
  }

  // The status line under the editor reads the text.
  bool status_reads(const std::string& text) {
    return wait_in_page("document.querySelector('.editor-footer .status')?.textContent === " + json(text).dump(), 20s);
  }

  // One chord: the modifiers named first are held while the last key is pressed.
  void press(const std::vector<std::string>& keys) {
    ASSERT_TRUE(press_keys(xvfb.display(), keys, main_window));
  }

  // Types letters, digits and blanks one key at a time.
  void type_keys(const std::string& text) {
    for (char c : text) press({c == ' ' ? std::string("space") : std::string(1, c)});
  }

  // Puts the keyboard focus into a field by a click, as a user would.
  void focus_field(const std::string& selector) {
    ASSERT_TRUE(click(find("css selector", selector)));
    ASSERT_TRUE(
        wait_in_page("document.activeElement === document.querySelector(\"" + selector + "\")"));
  }

  json value_of(const std::string& selector) {
    return execute("arguments[0](document.querySelector(\"" + selector + "\").value)");
  }

  // Waits until the field holds exactly the text.
  bool field_holds(const std::string& selector, const std::string& text) {
    return wait_in_page(
        "document.querySelector(\"" + selector + "\").value === " + json(text).dump(), 20s);
  }

  // A note of 2,000 lines, stored, with the caret at the end of its 1,000th line.
  void open_long_note(std::string& body, std::size_t& caret) {
    open_note("Long");
    focus_field(kArea);
    for (int i = 0; i < 2000; ++i) body += "Line " + std::to_string(i + 1) + " of the note, plain words to type between.\n";
    body.pop_back();
    caret = body.find("\nLine 1001 ");
    // Written as the browser writes a paste, past the page's own setter, so that the editor hears it.
    ASSERT_TRUE(execute("const area = document.querySelector(\"" + kArea + "\");"
                        " Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, " +
                        json(body).dump() + "); area.dispatchEvent(new Event('input', { bubbles: true }));"
                        " area.setSelectionRange(" + std::to_string(caret) + ", " + std::to_string(caret) + ");"
                        " arguments[0](document.activeElement === area);") == json(true))
        << last_reply;
    ASSERT_TRUE(field_holds(kArea, body));
    ASSERT_TRUE(wait_in_page("/saved/i.test(document.querySelector('.editor-footer .status')?.textContent ?? '')", 20s))
        << "the long text was never stored";
  }

  // A note of 40 lines, each with a link and emphasis, that Markdown joins into one paragraph, shown
  // in rich mode with the caret at the paragraph's end.
  void open_long_rich_paragraph(const std::string& title) {
    open_note(title);
    focus_field(kArea);
    std::string body;
    for (int i = 0; i < 40; ++i) {
      body += "Line " + std::to_string(i + 1) + " links [[Note " + std::to_string(i) + "]] and has *emphasis* in it, words that wrap as notes do.\n";
    }
    body.pop_back();
    ASSERT_TRUE(execute("const area = document.querySelector(\"" + kArea + "\");"
                        " Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, " +
                        json(body).dump() + "); area.dispatchEvent(new Event('input', { bubbles: true })); arguments[0](true);") == json(true));
    ASSERT_TRUE(wait_in_page("/saved/i.test(document.querySelector('.editor-footer .status')?.textContent ?? '')", 20s));
    ASSERT_TRUE(click(find("xpath", "//button[text()='Rich']")));
    ASSERT_TRUE(wait_in_page("document.querySelector('.rich-editor p')?.textContent.includes('Line 40 ')", 60s));
    ASSERT_EQ(execute("const editor = document.querySelector('.rich-editor'); const p = editor.querySelector('p'); editor.focus();"
                      " const range = document.createRange(); range.selectNodeContents(p); range.collapse(false);"
                      " getSelection().removeAllRanges(); getSelection().addRange(range); arguments[0](document.activeElement === editor);"),
              json(true));
  }

  // Sends X keys at 60 a second.
  void press_fast(const std::vector<std::string>& keys) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::this_thread::sleep_until(start + i * std::chrono::microseconds(1000000 / 60));
      press({keys[i]});
    }
  }

  // The middle of the sidebar's lock button, on the screen.
  std::pair<int, int> lock_button() {
    const json at = execute(
        "const r = document.querySelector(\"button[aria-label='Lock vault']\").getBoundingClientRect();"
        "arguments[0]([Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)])");
    EXPECT_TRUE(at.is_array()) << last_reply;
    if (!at.is_array()) return {0, 0};
    const auto [left, top] = window_origin();
    return {left + at[0].get<int>(), top + at[1].get<int>()};
  }

  // Clicks the lock at once, checks that no key went into the gate, unlocks and opens the note.
  void lock_and_open_again(std::pair<int, int> lock, const std::string& title) {
    ASSERT_TRUE(click_pointer(xvfb.display(), lock.first, lock.second));
    ASSERT_TRUE(wait_in_page("document.querySelector('.ug-vault.selected') && document.querySelector('.ug-input')"))
        << "the vault was not locked";
    EXPECT_EQ(value_of(".ug-input"), "") << "keys went into the gate";
    // Keys that came after the lock would be in the passphrase field, before the passphrase.
    ASSERT_TRUE(type(find("css selector", ".ug-input"), "window-pass\xEE\x80\x87"));
    ASSERT_TRUE(wait_in_page("document.querySelector('.layout')"))
        << "the vault did not open again: " << execute("arguments[0](document.querySelector('.ug-error')?.textContent)");
    ASSERT_NO_FATAL_FAILURE(open_from_sidebar(title));
  }

  // The main window's place on the screen.
  std::pair<int, int> window_origin() {
    for (const XTopWindow& window : top_level_windows(xvfb.display())) {
      if (window.id == main_window) return {window.x, window.y};
    }
    return {0, 0};
  }

  unsigned long main_window = 0;
};


TEST_F(EditingWindowTest, FindBarKeysStepThroughMatchesWithoutEditingTheNote) {
  open_note("Decisions");
  focus_field(kArea);
  const std::string body = "- Decision 1: ship version 1\n- Decision 2: ship later";
  execute("document.execCommand('insertText', false, " + json(body).dump() +
          "); arguments[0](true);");
  ASSERT_TRUE(field_holds(kArea, body));
  press({"Control_L", "Home"});
  press({"Control_L", "f"});
  ASSERT_TRUE(wait_in_page("document.activeElement?.classList.contains('find-bar-input')"))
      << "Ctrl+F left the focus elsewhere";
  type_keys("ship");
  ASSERT_TRUE(
      wait_in_page("document.querySelector('.find-bar-count').textContent === '2 matches'"));

  const int first = 14;
  const int second = static_cast<int>(body.rfind("ship"));
  struct Step {
    std::vector<std::string> keys;
    int match;
  };
  for (const Step& step : std::vector<Step>{{{"Return"}, first},
                                            {{"Return"}, second},
                                            {{"Return"}, first},
                                            {{"Shift_L", "Return"}, second},
                                            {{"Shift_L", "Return"}, first}}) {
    SCOPED_TRACE("after " + step.keys.back() + " the match at " + std::to_string(step.match));
    press(step.keys);
    const std::string at = std::to_string(step.match);
    EXPECT_TRUE(wait_in_page(
        "(() => { const a = document.querySelector('.md-textarea'); return a.selectionStart === " +
            at + " && a.selectionEnd === " + at + " + 4; })()",
        20s))
        << execute(
               "const a = document.querySelector('.md-textarea'); arguments[0]([a.selectionStart, "
               "a.selectionEnd, a.value])");
    EXPECT_EQ(value_of(kArea), body) << "the find bar's key edited the note";
    EXPECT_EQ(execute("arguments[0](document.activeElement?.className)"), "find-bar-input");
    // The text area draws no selection without the focus; the match is marked over it.
    EXPECT_EQ(execute("arguments[0](document.querySelector('.find-highlight-match')?.textContent)"),
              "ship");
  }
  // The status bar's caret follows the match, as it follows a selection made by hand.
  EXPECT_TRUE(wait_in_page(
      "document.querySelector('.status-bar').textContent.includes('Ln 1, Col 15')", 20s));
  keep_screenshot("window-find-bar-match.png");

  // Escape closes the bar and leaves the caret on the match: typing replaces it.
  press({"Escape"});
  ASSERT_TRUE(
      wait_in_page("!document.querySelector('.find-bar') && document.activeElement === "
                   "document.querySelector('.md-textarea')"));
  type_keys("sail");
  EXPECT_TRUE(field_holds(kArea, "- Decision 1: sail version 1\n- Decision 2: ship later"))
      << value_of(kArea);
}

TEST_F(EditingWindowTest, UndoAndRedoWorkInTextFields) {
  open_note("Undo");
  struct Field {
    std::string selector;
    std::string typed;
  };
  for (const Field& field :
       std::vector<Field>{{kArea, "hello world"},
                          {".title-input", " again"},
                          {"input[placeholder='Search all notes…']", "hello"}}) {
    SCOPED_TRACE(field.selector);
    focus_field(field.selector);
    std::string before = value_of(field.selector).get<std::string>();
    type_keys(field.typed);
    ASSERT_TRUE(field_holds(field.selector, before + field.typed));
    press({"Control_L", "z"});
    EXPECT_TRUE(field_holds(field.selector, before)) << "Ctrl+Z: " << value_of(field.selector);
    press({"Control_L", "Shift_L", "z"});
    EXPECT_TRUE(field_holds(field.selector, before + field.typed))
        << "Ctrl+Shift+Z: " << value_of(field.selector);
    press({"Control_L", "z"});
    EXPECT_TRUE(field_holds(field.selector, before))
        << "Ctrl+Z again: " << value_of(field.selector);
    press({"Control_L", "y"});
    EXPECT_TRUE(field_holds(field.selector, before + field.typed))
        << "Ctrl+Y: " << value_of(field.selector);
  }
}

// Each edit a writing aid makes is one step of the text area's undo, apart from the typing around
// it.
TEST_F(EditingWindowTest, WritingAidEditsAreOneUndoStepEach) {
  open_note("Aids");
  focus_field(kArea);
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>>
        keys;            // typed after the text, the last one makes the aid's edit
    std::string text;    // in the text area before the keys
    std::string made;    // after the aid's edit
    std::string undone;  // after one Ctrl+Z
  };
  std::vector<Case> cases = {
      {"list continuation", {{"Return"}}, "- one", "- one\n- ", "- one"},
      {"a pair of brackets", {{"space"}, {"Shift_L", "parenleft"}}, "call", "call ()", "call "},
      {"a slash command", {{"slash"}, {"h"}, {"1"}, {"Return"}}, "", "# ", "/h1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute(
        "const a = document.querySelector('.md-textarea'); a.focus(); a.select(); "
        "document.execCommand('insertText', false, " +
        json(c.text.empty() ? "x" : c.text).dump() + "); if (" + json(c.text.empty()).dump() +
        ") document.execCommand('delete'); arguments[0](true);");
    ASSERT_TRUE(field_holds(kArea, c.text));
    for (const auto& key : c.keys) press(key);
    ASSERT_TRUE(field_holds(kArea, c.made)) << value_of(kArea);
    press({"Control_L", "z"});
    EXPECT_TRUE(field_holds(kArea, c.undone)) << "Ctrl+Z: " << value_of(kArea);
    press({"Control_L", "Shift_L", "z"});
    EXPECT_TRUE(field_holds(kArea, c.made)) << "Ctrl+Shift+Z: " << value_of(kArea);
  }
}

// An edit of the note's file made outside, taken in by the folder watch while the user types:
// the caret stays where the user was, so the next keys land there and not at the end.
TEST_F(EditingWindowTest, OutsideEditLeavesTheCaretWhereTheUserTypes) {
  open_note("Watched");
  focus_field(kArea);
  // Focused in the same script: a title field that takes the focus meanwhile gets nothing.
  execute("const a = document.querySelector('.md-textarea'); a.focus(); "
          "document.execCommand('insertText', false, 'alpha\\nbeta\\ngamma'); arguments[0](true);");
  ASSERT_TRUE(field_holds(kArea, "alpha\nbeta\ngamma")) << value_of(kArea);
  // The caret after "beta", then a real key.
  execute("document.querySelector('.md-textarea').setSelectionRange(10, 10); arguments[0](true);");
  type_keys("x");
  ASSERT_TRUE(field_holds(kArea, "alpha\nbetax\ngamma")) << value_of(kArea);

  TempDir folder;
  const std::string call = R"JS(const call = (name, args) => fetch("ipc://localhost/" + name, { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) }).then((r) => r.json());)JS";
  // Once the typed letter is stored, the vault goes out to the folder and the folder is watched.
  ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.endsWith('aved')"));
  json id = execute(call + R"JS(const done = arguments[0]; const folder = )JS" + json(folder.path().string()).dump() + R"JS(;
      call("list_notes", { folderId: null })
        .then((notes) => notes.find((n) => n.title === "Watched").id)
        .then((id) => call("load_note", { id }).then((n) => n.body === "alpha\nbetax\ngamma" ? id : "body " + n.body))
        .then((id) => call("export_vault_to_dir", { targetDir: folder }).then(() => call("watch_folder_start", { path: folder })).then(() => id))
        .then(done, (e) => done(String(e)));)JS");
  ASSERT_TRUE(id.is_string() && id.get<std::string>().find(' ') == std::string::npos) << id;

  bool edited = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    if (entry.path().extension() != ".md" || content.find(id.get<std::string>()) == std::string::npos) continue;
    content.replace(content.find("alpha"), 5, "alpha edited outside\nan added line");
    std::ofstream(entry.path(), std::ios::trunc) << content;
    edited = true;
  }
  ASSERT_TRUE(edited) << "no exported file holds the note";
  ASSERT_TRUE(wait_in_page("document.querySelector('.md-textarea').value.includes('an added line')"))
      << value_of(kArea);
  type_keys("y");
  EXPECT_TRUE(field_holds(kArea, "alpha edited outside\nan added line\nbetaxy\ngamma")) << value_of(kArea);
  execute(call + "call('watch_folder_stop', {}).then(() => arguments[0](true), () => arguments[0](false));");
}

// The rich editor keeps its own history and takes Ctrl+Z itself: the window adds no second undo,
// which would take back the title typed before.
TEST_F(EditingWindowTest, RichModeUndoesOnce) {
  open_note("Rich title");
  ASSERT_TRUE(click(find("xpath", "//button[text()='Rich']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.rich-editor')"));
  focus_field(".rich-editor");
  // Inserted at once, so that the rich editor's history holds it as one step however slow the
  // machine.
  execute("document.execCommand('insertText', false, 'words'); arguments[0](true);");
  ASSERT_TRUE(wait_in_page("document.querySelector('.rich-editor').textContent === 'words'", 20s));
  press({"Control_L", "z"});
  // A key after the chord: by the time it shows, anything the chord did has happened.
  type_keys("x");
  EXPECT_TRUE(wait_in_page("document.querySelector('.rich-editor').textContent === 'x'", 20s))
      << execute("arguments[0](document.querySelector('.rich-editor').textContent)");
  EXPECT_EQ(value_of(".title-input"), "Rich title");
}

// Keys typed at 60 a second and a click on the sidebar's lock right after the last: the window
// hands the keys over one at a time while the click goes straight in, so the page may hear the
// click first. Every key lands in the note and is stored; none lands in the gate.
TEST_F(EditingWindowTest, KeysTypedJustBeforeLockingAreStored) {
  open_note("Fast");
  focus_field(kArea);
  const std::pair<int, int> lock = lock_button();
  const std::string typed = "fastlock one two three four five 12345 six seven";
  press_fast(keys_of(typed));
  ASSERT_NO_FATAL_FAILURE(lock_and_open_again(lock, "Fast"));
  EXPECT_TRUE(field_holds(kArea, typed)) << "stored: " << value_of(kArea);
}

// A long note: the text area lays its whole text out inside each key's edit, so keys typed fast
// are held and put in together. Letters held back, keys that go in at once (a full stop, Enter,
// Backspace) and a click on the lock right after the last key: every key lands where and in the
// order it was typed, and the stored note holds them all.
TEST_F(EditingWindowTest, KeysTypedFastIntoALongNoteLandInOrderAndAreStored) {
  std::string body;
  std::size_t caret = 0;
  ASSERT_NO_FATAL_FAILURE(open_long_note(body, caret));

  const std::pair<int, int> lock = lock_button();
  // X key names, and what each does to the text at the caret.
  std::vector<std::string> keys;
  std::string typed;
  for (const char* word : {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "again", "and"}) {
    for (const char* c = word; *c != 0; ++c) keys.push_back(std::string(1, *c));
    keys.push_back("space");
  }
  for (const std::string& key : std::vector<std::string>{"e", "n", "d", "period", "Return", "n", "e", "w", "x", "BackSpace", "space", "l", "i", "n", "e"}) {
    keys.push_back(key);
  }
  for (int round = 0; round < 2; ++round) {
    for (const char* word : {"more", "words", "typed", "fast", "into", "a", "long", "note"}) {
      for (const char* c = word; *c != 0; ++c) keys.push_back(std::string(1, *c));
      keys.push_back("space");
    }
  }
  for (const std::string& key : keys) {
    if (key == "space") typed += ' ';
    else if (key == "period") typed += '.';
    else if (key == "Return") typed += '\n';
    else if (key == "BackSpace") typed.pop_back();
    else typed += key;
  }
  press_fast(keys);
  ASSERT_NO_FATAL_FAILURE(lock_and_open_again(lock, "Long"));
  const std::string expected = body.substr(0, caret) + typed + body.substr(caret);
  EXPECT_TRUE(field_holds(kArea, expected))
      << "holds " << execute("arguments[0](document.querySelector(\"" + kArea + "\").value.length)") << " characters; around the caret: "
      << execute("arguments[0](document.querySelector(\"" + kArea + "\").value.slice(" +
                                         std::to_string(caret - 40) + ", " + std::to_string(caret + typed.size() + 40) + "))");
}

// A long paragraph of links and emphasis in rich mode costs each key's edit about 10 ms, so keys
// typed fast are held and put in together there too. Letters, a Backspace and a click on the lock
// right after the last key: every key lands in order and the stored note holds them all.
TEST_F(EditingWindowTest, KeysTypedFastIntoALongRichParagraphLandInOrderAndAreStored) {
  ASSERT_NO_FATAL_FAILURE(open_long_rich_paragraph("Rich long"));
  const std::pair<int, int> lock = lock_button();
  std::vector<std::string> keys = keys_of(" quick brown fox jumps");
  keys.push_back("BackSpace");
  for (const std::string& key : keys_of("ed over the lazy dog and on")) keys.push_back(key);
  press_fast(keys);
  ASSERT_NO_FATAL_FAILURE(lock_and_open_again(lock, "Rich long"));
  ASSERT_TRUE(click(find("xpath", "//button[text()='MD']")));
  const std::string typed = " quick brown fox jumped over the lazy dog and on";
  EXPECT_TRUE(wait_in_page("document.querySelector(\"" + kArea + "\")?.value.endsWith(" + json("notes do." + typed).dump() + ")", 20s))
      << "stored: " << value_of(kArea);
}

// Held keys put into the rich editor and drawn together are still typing to undo there: Ctrl+Z
// takes the burst back, and nothing else, and Ctrl+Shift+Z brings it again.
TEST_F(EditingWindowTest, UndoTakesBackKeysTypedFastIntoALongRichParagraph) {
  ASSERT_NO_FATAL_FAILURE(open_long_rich_paragraph("Rich undo"));
  const std::string paragraph = "document.querySelector('.rich-editor p').textContent";
  const json before = execute("arguments[0](" + paragraph + ")");
  ASSERT_TRUE(before.is_string()) << before;
  const std::string with_typed = before.get<std::string>() + " some words typed fast and taken back";
  press_fast(keys_of(" some words typed fast and taken back"));
  ASSERT_TRUE(wait_in_page(paragraph + " === " + json(with_typed).dump(), 20s)) << execute("arguments[0](" + paragraph + ")");
  const std::string length = paragraph + ".length";
  for (int presses = 0; presses < 60 && execute("arguments[0](" + paragraph + ")") != before; ++presses) {
    const json shown = execute("arguments[0](" + length + ")");
    press({"Control_L", "z"});
    ASSERT_TRUE(wait_in_page(length + " !== " + shown.dump(), 20s)) << "Ctrl+Z changed nothing";
  }
  EXPECT_EQ(execute("arguments[0](" + paragraph + ")"), before) << "undo left the paragraph otherwise than before the keys";
  for (int presses = 0; presses < 60 && execute("arguments[0](" + paragraph + ")") != json(with_typed); ++presses) {
    const json shown = execute("arguments[0](" + length + ")");
    press({"Control_L", "Shift_L", "z"});
    ASSERT_TRUE(wait_in_page(length + " !== " + shown.dump(), 20s)) << "Ctrl+Shift+Z changed nothing";
  }
  EXPECT_EQ(execute("arguments[0](" + paragraph + ")"), json(with_typed));
}

// Keys held back and put in together are still typing to undo: Ctrl+Z takes the burst back, and
// nothing else, and Ctrl+Shift+Z brings it again.
TEST_F(EditingWindowTest, UndoTakesBackKeysTypedFastIntoALongNote) {
  std::string body;
  std::size_t caret = 0;
  ASSERT_NO_FATAL_FAILURE(open_long_note(body, caret));
  const std::string typed = "some words typed fast into a long note and taken back";
  press_fast(keys_of(typed));
  const std::string with_typed = body.substr(0, caret) + typed + body.substr(caret);
  ASSERT_TRUE(field_holds(kArea, with_typed));
  // A key after each chord: by the time it shows, anything the chord did has happened.
  const std::string length = "document.querySelector(\"" + kArea + "\").value.length";
  for (int presses = 0; presses < 60 && value_of(kArea) != json(body); ++presses) {
    const json before = execute("arguments[0](" + length + ")");
    press({"Control_L", "z"});
    ASSERT_TRUE(wait_in_page(length + " !== " + before.dump(), 20s)) << "Ctrl+Z changed nothing";
  }
  EXPECT_TRUE(field_holds(kArea, body)) << "undo left the text otherwise than before the keys";
  for (int presses = 0; presses < 60 && value_of(kArea) != json(with_typed); ++presses) {
    const json before = execute("arguments[0](" + length + ")");
    press({"Control_L", "Shift_L", "z"});
    ASSERT_TRUE(wait_in_page(length + " !== " + before.dump(), 20s)) << "Ctrl+Shift+Z changed nothing";
  }
  EXPECT_TRUE(field_holds(kArea, with_typed));
}

// The desktop ends the application with a signal: SIGTERM at a log-out, a shutdown or `kill`,
// SIGHUP when its terminal or session goes, SIGINT from Ctrl+C. Words typed a moment before,
// well inside the autosave's delay, are stored before it ends.
TEST_F(EditingWindowTest, WordsTypedJustBeforeASignalEndsTheApplicationAreStored) {
  open_note("Signalled");
  std::string stored;
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{{SIGTERM, "sigterm"}, {SIGHUP, "sighup"}, {SIGINT, "sigint"}}) {
    SCOPED_TRACE(name);
    focus_field(kArea);
    press({"Control_L", "End"});
    const std::string words = (stored.empty() ? "" : " ") + std::string("typed before ") + name;
    press_fast(keys_of(words));
    ASSERT_NO_FATAL_FAILURE(signal_application(signal));
    stored += words;
    ASSERT_NO_FATAL_FAILURE(wait_for_end_and_restart("window-pass"));
    EXPECT_EQ(stored_body("Signalled"), stored);
    ASSERT_NO_FATAL_FAILURE(open_from_sidebar("Signalled"));
    ASSERT_TRUE(field_holds(kArea, stored)) << value_of(kArea);
    ASSERT_NO_FATAL_FAILURE(find_main_window());
  }
}

// "Quit Quorvel" right after a burst at the end of a long note, where each key takes long to go
// in: the keys still on their way land in the note and are stored before the application ends.
TEST_F(EditingWindowTest, KeysTypedFastAtTheEndOfALongNoteJustBeforeQuitAreStored) {
  std::string body;
  std::size_t caret = 0;
  ASSERT_NO_FATAL_FAILURE(open_long_note(body, caret));
  press({"Control_L", "End"});
  ASSERT_TRUE(wait_in_page("document.querySelector('.md-textarea').selectionStart === " + std::to_string(body.size())));
  std::string typed = " and";
  for (int word = 0; typed.size() < 120; ++word) typed += " word" + std::string(1, static_cast<char>('a' + word % 26));
  press_fast(keys_of(typed));
  ASSERT_NO_FATAL_FAILURE(signal_application(SIGUSR1));  // "Quit Quorvel", at once
  ASSERT_NO_FATAL_FAILURE(wait_for_end_and_restart("window-pass"));
  const json stored = stored_body("Long");
  ASSERT_TRUE(stored.is_string()) << stored;
  const std::string text = stored.get<std::string>();
  EXPECT_EQ(text.size(), body.size() + typed.size()) << "the end: " << text.substr(text.size() - std::min<std::size_t>(text.size(), 160));
  EXPECT_TRUE(text == body + typed) << "the end: " << text.substr(text.size() - std::min<std::size_t>(text.size(), 160));
}

// A save queued behind a long command (a folder import, say) is stored when that command ends:
// quitting waits for it however long it takes, the window says "Saving…", and quitting again
// asks whether to leave without it. Here the user chooses to wait.
TEST_F(EditingWindowTest, QuitWaitsForASaveQueuedBehindALongCommand) {
  open_note("Busy");
  focus_field(kArea);
  auto release = [&](bool let_go) {
    return execute(std::string(kCall) + "call('test_release_commands', { release: " + (let_go ? "true" : "false") +
                   " }).then(arguments[0], (e) => arguments[0](String(e)));");
  };
  execute(std::string(kCall) + "call('test_hold_commands', {}).catch(() => undefined); arguments[0](true);");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (release(false) != json(true) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(release(false), json(true)) << "the long command never started";

  const std::string typed = "typed while the core is busy";
  press_fast(keys_of(typed));
  ASSERT_NO_FATAL_FAILURE(signal_application(SIGUSR1));
  EXPECT_TRUE(status_reads("Saving…"));
  ASSERT_NO_FATAL_FAILURE(signal_application(SIGUSR1));
  const json question = answer_dialog(false);
  ASSERT_TRUE(question.is_string()) << question;
  EXPECT_NE(question.get<std::string>().find("still being saved"), std::string::npos) << question;
  EXPECT_EQ(value_of(kArea), typed);

  EXPECT_EQ(release(true), json(true));
  ASSERT_NO_FATAL_FAILURE(wait_for_end_and_restart("window-pass"));
  EXPECT_EQ(stored_body("Busy"), typed);
}

// After a failed save, every way of taking the note away asks first, as locking and quitting do:
// trying again on a still full disk keeps the note and its words on screen; once the disk has
// room, trying again stores them and the way goes on.
TEST_F(EditingWindowTest, LeavingANoteWhoseSaveFailedAsksAndKeepsItsWords) {
  open_note("Other");
  ASSERT_TRUE(click(find("xpath", "//aside[contains(@class,'sidebar')]//button[text()='Note']")));
  ASSERT_TRUE(wait_in_page("document.querySelector('.title-input')?.value === ''"));
  ASSERT_TRUE(type(find("css selector", ".title-input"), "Failing"));
  ASSERT_TRUE(wait_in_page("!document.querySelector('.delete-btn').disabled")) << "the note was never stored";
  fail_saves(true);
  focus_field(kArea);
  const std::string typed = "words on a full disk";
  type_keys(typed);
  ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"));

  struct Way {
    std::string name;
    std::function<void()> take;
  };
  const std::vector<Way> ways = {
      {"another note", [&] { open_from_sidebar_without_waiting("Other"); }},
      {"the graph", [&] { click_in_page("button[aria-label='Graph view']"); }},
      {"the settings", [&] { press({"Control_L", "comma"}); }},
      {"closing its tab", [&] { click_in_page(".tab.active .tab-close"); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.take();
    const json question = answer_dialog(false);  // Try Again, on a disk still full
    ASSERT_TRUE(question.is_string()) << question;
    EXPECT_NE(question.get<std::string>().find("database or disk is full"), std::string::npos) << question;
    ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"));
    EXPECT_EQ(value_of(".title-input"), "Failing");
    EXPECT_EQ(value_of(kArea), typed);
  }

  fail_saves(false);
  open_from_sidebar_without_waiting("Other");
  answer_dialog(false);
  EXPECT_TRUE(field_holds(".title-input", "Other"));
  EXPECT_EQ(stored_body("Failing"), typed);
}

// A signal while the user is being asked about a failed save: nobody may be there to answer, so
// the application answers "Try Again" itself, stores what it can and ends.
TEST_F(EditingWindowTest, ASignalWhileAFailedSaveIsAskedAboutTriesOnceMoreAndEnds) {
  open_note("Asked");
  fail_saves(true);
  focus_field(kArea);
  const std::string typed = "typed on a full disk";
  type_keys(typed);
  ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"));
  ASSERT_NO_FATAL_FAILURE(signal_application(SIGUSR1));  // "Quit Quorvel": asks
  ASSERT_TRUE(wait_for_dialog()) << "no question appeared";
  fail_saves(false);
  ASSERT_NO_FATAL_FAILURE(signal_application(SIGTERM));
  ASSERT_NO_FATAL_FAILURE(wait_for_end_and_restart("window-pass"));
  EXPECT_EQ(stored_body("Asked"), typed);
}

// The data folder on a small file system of its own, which the test fills up and empties again,
// as a user's disk fills and gets room back. Mounting it takes the right to mount: without it
// the tests are skipped.
class FullDiskWindowTest : public EditingWindowTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home / "data");
    data = home / "data";
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=24m") != 0) GTEST_SKIP() << "cannot mount a small file system here";
    mounted = true;
    EditingWindowTest::SetUp();
  }

  void TearDown() override {
    EditingWindowTest::TearDown();
    if (mounted) ::umount2(data.c_str(), MNT_DETACH);
  }

  // Fills the file system to the last byte.
  void fill_disk() {
    const int fd = ::open((data / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(64 * 1024, 'f');
    for (std::size_t size = block.size(); size > 0;) {
      if (::write(fd, block.data(), size) < 0) size /= 2;
    }
    ::close(fd);
  }

  void make_room() { std::filesystem::remove(data / "filler"); }

  std::filesystem::path data;
  bool mounted = false;
};

// A save that failed on a full disk: once the disk has room again, the next autosave stores the
// text by itself, and so does Ctrl+S, without locking or quitting.
TEST_F(FullDiskWindowTest, SavingResumesByItselfOnceTheDiskHasRoom) {
  open_note("Full");
  focus_field(kArea);
  type_keys("stored first");
  ASSERT_TRUE(status_reads("Auto-saved"));
  ASSERT_NO_FATAL_FAILURE(fill_disk());
  type_keys(" then the disk filled");
  ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"))
      << execute("arguments[0](document.querySelector('.editor-footer .status')?.textContent)");
  // Typed on and saved by hand while the disk is still full: each save fails again.
  for (const char* more : {" and", " on"}) {
    type_keys(more);
    press({"Control_L", "s"});
    ASSERT_TRUE(wait_in_page("document.querySelector('.editor-footer .status')?.textContent.startsWith('Save failed')"));
  }
  make_room();
  type_keys(" and room came back");
  EXPECT_TRUE(status_reads("Auto-saved")) << execute("arguments[0](document.querySelector('.editor-footer .status')?.textContent)");
  EXPECT_EQ(stored_body("Full"), "stored first then the disk filled and on and room came back");
  type_keys(" twice");
  press({"Control_L", "s"});
  EXPECT_TRUE(status_reads("Saved")) << execute("arguments[0](document.querySelector('.editor-footer .status')?.textContent)");
  EXPECT_EQ(stored_body("Full"), "stored first then the disk filled and on and room came back twice");
}

}  // namespace
}  // namespace quorvel::test
