// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { batchTyping, flushTyping, flushWithTyping, typingHeld, type TypingBatch } from "./typingBatch";

// The clock the batch reads; each step of a test moves it on by hand.
let clock = 0;

/** A key's edit as the browser reports it: before, then (unless held back) after, `cost` ms later. */
function key(area: HTMLTextAreaElement, data: string, cost = 0): boolean {
  const before = new InputEvent("beforeinput", { inputType: "insertText", data, cancelable: true, bubbles: true });
  area.dispatchEvent(before);
  if (before.defaultPrevented) return false;
  clock += cost;
  area.dispatchEvent(new InputEvent("input", { inputType: "insertText", data, bubbles: true }));
  return true;
}

describe("keys typed into a long text", () => {
  let area: HTMLTextAreaElement;
  let batch: TypingBatch;
  let heard: string[];

  beforeEach(() => {
    clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    area = document.createElement("textarea");
    area.value = "abcdef";
    document.body.append(area);
    area.setSelectionRange(3, 3);
    heard = [];
    batch = batchTyping(area, (text) => heard.push(text));
  });

  afterEach(() => {
    batch.dispose();
    area.remove();
    vi.restoreAllMocks();
  });

  it("go in at once while each edit is quick", () => {
    expect(key(area, "x", 2)).toBe(true);
    expect(key(area, "y", 2)).toBe(true);
  });

  it("are held while they come faster than a slow edit, and go in together, at the caret", () => {
    expect(key(area, "x", 40)).toBe(true);
    clock += 1;
    expect(key(area, "y")).toBe(false);
    expect(key(area, "z")).toBe(false);
    expect(area.value).toBe("abcdef");
    expect(typingHeld()).toBe(true);
    batch.flush();
    expect(typingHeld()).toBe(false);
    expect(area.value).toBe("abcyzdef");
    expect(heard).toEqual(["abcyzdef"]);
  });

  it("are not held at a human pace after a slow edit", () => {
    expect(key(area, "x", 40)).toBe(true);
    clock += 60;
    expect(key(area, "y")).toBe(true);
  });

  it.each([
    ["a full stop", "."],
    ["a bracket the writing aids pair", "("],
  ])("put the held ones in before %s, which goes in itself", (_name, data) => {
    key(area, "x", 40);
    clock += 1;
    expect(key(area, "y")).toBe(false);
    expect(key(area, data)).toBe(true);
    expect(area.value).toBe("abcydef");
  });

  it.each([
    ["a key the writing aids may act on", () => area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }))],
    ["a chord", () => area.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true }))],
    ["a click anywhere", () => window.dispatchEvent(new Event("pointerdown"))],
    ["the focus leaving", () => area.dispatchEvent(new FocusEvent("blur"))],
    ["a save or leaving the vault", () => flushTyping()],
    ["the text area going away", () => batch.dispose()],
  ])("put the held ones in before %s", (_name, happen) => {
    key(area, "x", 40);
    clock += 1;
    expect(key(area, "y")).toBe(false);
    happen();
    expect(area.value).toBe("abcydef");
    expect(heard).toEqual(["abcydef"]);
  });

  describe("whose edit returns at once and lays the text out in the next frame (the caret at its end)", () => {
    beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] }));
    afterEach(() => vi.useRealTimers());

    /** Draws the frame after the last edit, taking `cost` ms to lay out and paint. */
    function frame(cost: number, tasksRun: boolean) {
      // Runs after the frame callbacks asked for before it, as the frame's layout and paint do.
      requestAnimationFrame(() => (clock += cost));
      vi.advanceTimersToNextFrame();
      // A task queued while timers run is due a millisecond later. Keys that queued behind the
      // frame may be handed over before it.
      if (tasksRun) vi.advanceTimersByTime(1);
    }

    it.each([
      ["held when they queued behind a slow frame", 40, true, 1, false],
      ["held when they queued behind a slow frame and come before the tasks queued from it", 300, false, 1, false],
      ["not held at a human pace after a slow frame", 40, true, 60, true],
      ["not held behind a quick frame", 3, true, 1, true],
    ])("are %s", (_name, frameCost, tasksRun, gap, goesIn) => {
      expect(key(area, "x", 1)).toBe(true);
      frame(frameCost, tasksRun);
      clock += gap;
      expect(key(area, "y")).toBe(goesIn);
    });
  });

  it("are in before anything made from the text is taken, whichever holder came first", () => {
    batch.dispose();
    const taken: string[] = [];
    const removeFollower = flushWithTyping(() => taken.push(area.value), () => false);
    batch = batchTyping(area, (text) => heard.push(text));
    try {
      key(area, "x", 40);
      clock += 1;
      expect(key(area, "y")).toBe(false);
      flushTyping();
      expect(taken).toEqual(["abcydef"]);
    } finally {
      removeFollower();
    }
  });

  it("put the held ones in after a while without frames", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    try {
      key(area, "x", 40);
      clock += 1;
      expect(key(area, "y")).toBe(false);
      vi.advanceTimersByTime(1000);
      expect(area.value).toBe("abcydef");
    } finally {
      vi.useRealTimers();
    }
  });
});
