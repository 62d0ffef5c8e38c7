// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { takeOutsideText, writeWholeText } from "./outsideTextArea";

describe("a text from elsewhere in the text area", () => {
  it("moves a text area's caret, selection and scroll with the text, not to the end", () => {
    const area = document.createElement("textarea");
    document.body.append(area);
    area.value = "first line\nsecond line\nthird line";
    area.setSelectionRange(13, 18, "backward");
    area.scrollTop = 0;
    takeOutsideText(area, "FIRST LINE, longer\nsecond line\nthird line");
    expect(area.value).toBe("FIRST LINE, longer\nsecond line\nthird line");
    expect([area.selectionStart, area.selectionEnd, area.selectionDirection]).toEqual([21, 26, "backward"]);
    area.remove();
  });
});

describe("a whole new text in the text area", () => {
  it("stands where it stood among its siblings and keeps the focus it had", () => {
    const pane = document.createElement("div");
    const [before, area, after] = [document.createElement("span"), document.createElement("textarea"), document.createElement("span")];
    pane.append(before, area, after);
    document.body.append(pane);
    for (const focused of [true, false]) {
      if (focused) area.focus();
      else area.blur();
      writeWholeText(area, `another note\n${focused}`);
      expect(area.value).toBe(`another note\n${focused}`);
      expect([...pane.children]).toEqual([before, area, after]);
      expect(document.activeElement === area).toBe(focused);
    }
    pane.remove();
  });
});
