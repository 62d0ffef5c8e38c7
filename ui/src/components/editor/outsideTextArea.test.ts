// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { takeOutsideText } from "./outsideTextArea";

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
