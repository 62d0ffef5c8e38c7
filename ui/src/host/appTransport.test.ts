import { describe, expect, it } from "vitest";
import { adoptEventQueue, type EventQueue } from "./appTransport";
import { createEventHub } from "./events";

describe("taking over the shell's event queue", () => {
  it("delivers queued events after the listeners subscribe, then live ones directly", () => {
    const target: EventQueue = {
      queue: [["tray:lock", null], { name: "auto-sync:cloud", payload: { ok: true } }, "junk" as never],
    };
    const hub = createEventHub();
    let flush: () => void = () => undefined;
    adoptEventQueue(target, hub, (run) => (flush = run));

    const seen: [string, unknown][] = [];
    hub.listen("tray:lock", (p) => seen.push(["tray:lock", p]));
    hub.listen("auto-sync:cloud", (p) => seen.push(["auto-sync:cloud", p]));
    target.dispatch!("tray:lock", "early");
    expect(seen).toEqual([]);
    flush();
    target.dispatch!("tray:lock", "live");
    expect(seen).toEqual([
      ["tray:lock", null],
      ["auto-sync:cloud", { ok: true }],
      ["tray:lock", "early"],
      ["tray:lock", "live"],
    ]);
    expect(target.queue).toEqual([]);
  });

  it("works when the shell left no queue", () => {
    const target: EventQueue = {};
    const hub = createEventHub();
    adoptEventQueue(target, hub, (run) => run());
    let got = 0;
    hub.listen("tray:new-note", () => got++);
    target.dispatch!("tray:new-note", null);
    expect(got).toBe(1);
  });

  it("a failing listener does not stop the others", () => {
    const hub = createEventHub();
    let reached = false;
    hub.listen("x", () => {
      throw new Error("boom");
    });
    hub.listen("x", () => (reached = true));
    const original = console.error;
    console.error = () => undefined;
    try {
      hub.emit("x", null);
    } finally {
      console.error = original;
    }
    expect(reached).toBe(true);
  });
});
