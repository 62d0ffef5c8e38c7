import { beforeEach, describe, expect, it, vi } from "vitest";
import type { NoteFull, NoteToSave } from "../records";
import type { SaveSnapshot } from "./saver";

// A core whose disk can fill up: while full, every save fails as SQLite reports it.
function fakeCore() {
  const stored = new Map<string, NoteFull>();
  const core = {
    full: false,
    unreadable: false,
    sent: [] as NoteToSave[],
    stored,
    save: async (note: NoteToSave) => {
      core.sent.push(note);
      if (core.full) throw "database or disk is full";
      const id = note.id || `n${stored.size + 1}`;
      stored.set(id, { id, title: note.title, body: note.body, folder_id: null, tags: note.tags ?? [], rev: (stored.get(id)?.rev ?? 0) + 1 });
      return id;
    },
    load: async (id: string) => {
      if (core.unreadable) throw "sqlite: database is locked";
      return stored.get(id)!;
    },
  };
  return core;
}

const snap = (over: Partial<SaveSnapshot>): SaveSnapshot => ({ draftToken: "n1", id: "n1", title: "T", body: "", folderId: null, tags: [], ...over });

// Fresh modules for each case: the page-wide registry of savers starts empty.
async function page() {
  vi.resetModules();
  const saves = await import("./pendingSaves");
  const { Saver } = await import("./saver");
  const core = fakeCore();
  const failures: string[] = [];
  const saver = new Saver({ save: core.save, load: core.load, saved: () => undefined, failed: (error) => failures.push(String(error)) });
  const asked: string[] = [];
  const answering = (leave: boolean) => async (error: string) => {
    asked.push(error);
    return leave;
  };
  return { ...saves, core, saver, failures, asked, answering };
}

describe("leaving while a save failed", () => {
  beforeEach(() => void vi.useRealTimers());

  it("holds the vault open when the last save failed; trying again stores the text once the disk has room", async () => {
    const { core, saver, readyToLeave, finishPendingSaves, asked, answering } = await page();
    core.stored.set("n1", { id: "n1", title: "T", body: "before", folder_id: null, tags: [], rev: 1 });
    core.full = true;
    saver.schedule(snap({ body: "typed before locking" }));

    expect(await finishPendingSaves()).toBe("database or disk is full");
    // Trying again while the disk is still full: the vault stays open and the text stays unsaved.
    expect(await readyToLeave(answering(false))).toBe(false);
    expect(asked).toEqual(["database or disk is full"]);
    expect(core.stored.get("n1")!.body).toBe("before");
    expect(await finishPendingSaves()).toBe("database or disk is full");

    core.full = false;
    expect(await readyToLeave(answering(false))).toBe(true);
    expect(core.stored.get("n1")!.body).toBe("typed before locking");
    expect(await finishPendingSaves()).toBeNull();
    expect(await readyToLeave(answering(true))).toBe(true);
    expect(asked).toHaveLength(2);
  });

  it("leaves without the changes when the user says so, and asks nothing the next time", async () => {
    const { core, saver, readyToLeave, finishPendingSaves, asked, answering } = await page();
    core.full = true;
    saver.schedule(snap({ id: "", draftToken: "draft-1", body: "a new note" }));
    expect(await readyToLeave(answering(true))).toBe(true);
    expect(asked).toEqual(["database or disk is full"]);
    expect(core.stored.size).toBe(0);
    expect(await finishPendingSaves()).toBeNull();
  });

  it("counts a note as stored once a later save of it succeeds, not when another note's does", async () => {
    const { core, saver, finishPendingSaves } = await page();
    core.full = true;
    saver.schedule(snap({ body: "one" }));
    expect(await finishPendingSaves()).toBe("database or disk is full");
    core.full = false;
    saver.schedule(snap({ id: "n2", draftToken: "n2", body: "other note" }));
    expect(await finishPendingSaves()).toBe("database or disk is full");
    saver.schedule(snap({ body: "one, typed on" }));
    expect(await finishPendingSaves()).toBeNull();
    expect(core.stored.get("n1")!.body).toBe("one, typed on");
  });

  it("counts a save the core stored as stored when reading the note back fails", async () => {
    const { core, saver, finishPendingSaves, retryFailedSaves, failures } = await page();
    core.stored.set("n1", { id: "n1", title: "T", body: "before", folder_id: null, tags: [], rev: 1 });
    core.unreadable = true;
    saver.schedule(snap({ body: "typed" }));
    expect(await finishPendingSaves()).toBeNull();
    expect(failures).toEqual([]);
    expect(await retryFailedSaves()).toBeNull();
    expect(core.sent.map((n) => n.body)).toEqual(["typed"]);
    expect(core.stored.get("n1")!.body).toBe("typed");
  });

  it("tries again with what was typed last", async () => {
    const { core, saver, retryFailedSaves } = await page();
    core.full = true;
    saver.schedule(snap({ body: "first" }));
    await saver.settle();
    saver.schedule(snap({ body: "first and more" }));
    await saver.settle();
    core.full = false;
    expect(await retryFailedSaves()).toBeNull();
    expect(core.sent.map((n) => n.body)).toEqual(["first", "first and more", "first and more"]);
  });
});

describe("taking the shown note away after a failed save", () => {
  beforeEach(() => void vi.useRealTimers());

  // What the user answers (null: nothing is asked), whether the disk has room by then, and what follows.
  it.each([
    { name: "nothing failed", failed: false, leave: null, room: false, goes: true, body: "typed" },
    { name: "the user leaves without the text", failed: true, leave: true, room: false, goes: true, body: "before" },
    { name: "trying again on a full disk", failed: true, leave: false, room: false, goes: false, body: "before" },
    { name: "trying again with room", failed: true, leave: false, room: true, goes: true, body: "typed" },
  ])("$name", async ({ failed, leave, room, goes, body }) => {
    const { core, saver, afterLeavingNote, finishPendingSaves, asked } = await page();
    core.stored.set("n1", { id: "n1", title: "T", body: "before", folder_id: null, tags: [], rev: 1 });
    core.full = failed;
    saver.schedule(snap({ body: "typed" }));
    await finishPendingSaves();
    let went = false;
    let answered!: () => void;
    const answer = new Promise<void>((done) => (answered = done));
    afterLeavingNote(
      () => (went = true),
      async (error) => {
        asked.push(error);
        core.full = !room;
        answered();
        return leave!;
      },
    );
    if (leave !== null) await answer;
    await finishPendingSaves();
    await new Promise((done) => setTimeout(done, 0));
    expect(went).toBe(goes);
    expect(asked).toEqual(leave === null ? [] : ["database or disk is full"]);
    expect(core.stored.get("n1")!.body).toBe(body);
    // Text not stored and not let go still holds the next leaving.
    expect(await finishPendingSaves()).toBe(goes ? null : "database or disk is full");
  });
});
