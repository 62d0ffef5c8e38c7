// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushTyping, typingHeld } from "./typingBatch";
import { holdMarkdown, type HeldMarkdown } from "./heldMarkdown";

describe("the rich editor's text held while keys come", () => {
  let held: HeldMarkdown;
  let body: string[];
  const edit = (text: string) => held.hold(() => body.push(text));

  beforeEach(() => {
    vi.useFakeTimers();
    body = [];
    held = holdMarkdown();
  });

  afterEach(() => {
    held.dispose();
    vi.useRealTimers();
  });

  it("reaches the body once, with the newest text, when the keys pause", () => {
    expect(typingHeld()).toBe(false);
    edit("a");
    expect(typingHeld()).toBe(true);
    vi.advanceTimersByTime(30);
    edit("ab");
    vi.advanceTimersByTime(30);
    edit("abc");
    vi.advanceTimersByTime(30);
    expect(body).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(body).toEqual(["abc"]);
    expect(typingHeld()).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(body).toEqual(["abc"]);
  });

  const takenAtOnce: [string, () => void][] = [
    ["anything that stores or leaves the note", () => flushTyping()],
    ["a shortcut", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true }))],
    ["Enter", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }))],
    ["a click", () => window.dispatchEvent(new Event("pointerdown"))],
    ["a drop", () => window.dispatchEvent(new Event("dragenter"))],
    ["the editor losing the focus", () => window.dispatchEvent(new FocusEvent("focusout"))],
    ["the editor going away", () => held.dispose()],
  ];
  it.each(takenAtOnce)("reaches the body before %s", (_what, act) => {
    edit("typed");
    act();
    expect(body).toEqual(["typed"]);
  });

  it("keeps waiting through the plain keys of the burst", () => {
    edit("typed");
    for (const key of ["a", "Z", "7", " "]) window.dispatchEvent(new KeyboardEvent("keydown", { key }));
    expect(body).toEqual([]);
  });

  it("is taken once, and heard no more once the editor has gone", () => {
    edit("typed");
    held.dispose();
    flushTyping();
    window.dispatchEvent(new Event("pointerdown"));
    vi.advanceTimersByTime(1000);
    expect(body).toEqual(["typed"]);
  });
});
