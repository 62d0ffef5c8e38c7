import { describe, expect, it, vi } from "vitest";
import type { NoteFull, NoteToSave } from "../records";
import { AUTOSAVE_MS, Saver, type SaveSnapshot } from "./saver";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function rig(stored: (sent: NoteToSave) => string = (note) => note.body, SaverClass: typeof Saver = Saver) {
  const sent: NoteToSave[] = [];
  const replies: ReturnType<typeof deferred<string>>[] = [];
  const saved: { note: NoteFull; snapshot: SaveSnapshot }[] = [];
  const timers: { run: () => void; ms: number; live: boolean }[] = [];
  const saver = new SaverClass({
    save: (note) => {
      sent.push(note);
      const reply = deferred<string>();
      replies.push(reply);
      return reply.promise;
    },
    load: async (id) => ({ id, title: "", body: stored(sent.at(-1)!), folder_id: null, tags: [], rev: 10 + sent.length }),
    saved: (note, snapshot) => saved.push({ note, snapshot }),
    failed: () => undefined,
    setTimer: (run, ms) => {
      const timer = { run, ms, live: true };
      timers.push(timer);
      return timer;
    },
    clearTimer: (handle) => {
      (handle as { live: boolean }).live = false;
    },
  });
  return { saver, sent, replies, saved, timers };
}

const snap = (over: Partial<SaveSnapshot>): SaveSnapshot => ({
  draftToken: "d1",
  id: "",
  title: "",
  body: "",
  folderId: null,
  tags: [],
  ...over,
});
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("saver", () => {
  it("saves once, 800 ms after the last of several changes", async () => {
    const { saver, sent, timers } = rig();
    saver.schedule(snap({ id: "n1", body: "a" }));
    saver.schedule(snap({ id: "n1", body: "ab" }));
    expect(timers.map((t) => [t.ms, t.live])).toEqual([
      [AUTOSAVE_MS, false],
      [AUTOSAVE_MS, true],
    ]);
    timers[1]!.run();
    expect(sent.map((n) => n.body)).toEqual(["ab"]);
  });

  it("flushes a pending save under the note it was scheduled for", async () => {
    const { saver, sent, timers } = rig();
    saver.schedule(snap({ id: "old", body: "old text" }));
    void saver.flush();
    await tick();
    expect(sent).toEqual([{ id: "old", title: "", body: "old text", folderId: null, tags: [] }]);
    expect(timers[0]!.live).toBe(false);
    expect(saver.hasPending()).toBe(false);
  });

  it("sends a draft's second save to the id its first save returns", async () => {
    const { saver, sent, replies, saved } = rig();
    const first = saver.saveNow(snap({ body: "one" }), true);
    const second = saver.saveNow(snap({ body: "one two" }), true);
    await tick();
    expect(sent.map((n) => n.id)).toEqual([""]);
    replies[0]!.resolve("new-id");
    await first;
    await tick();
    expect(sent.map((n) => n.id)).toEqual(["", "new-id"]);
    replies[1]!.resolve("new-id");
    await second;
    expect(saved.map((s) => s.note.id)).toEqual(["new-id", "new-id"]);
    expect(saved.map((s) => s.snapshot.id)).toEqual(["", ""]);
  });

  it("keeps separate drafts apart", async () => {
    const { saver, sent, replies } = rig();
    void saver.saveNow(snap({ draftToken: "a" }), true);
    void saver.saveNow(snap({ draftToken: "b" }), true);
    await tick();
    replies[0]!.resolve("id-0");
    await tick();
    expect(sent.map((n) => n.id)).toEqual(["", ""]);
    replies[1]!.resolve("id-1");
    await saver.settle();
  });

  it("lets the page wait for a scheduled save and one under way before it ends", async () => {
    // Fresh modules: the saves other tests left unanswered are not this page's.
    vi.resetModules();
    const { finishPendingSaves, hasPendingSaves } = await import("./pendingSaves");
    const { Saver: FreshSaver } = await import("./saver");
    const { saver, sent, replies, saved } = rig(undefined, FreshSaver);
    saver.schedule(snap({ id: "n1", body: "typed" }));
    expect(hasPendingSaves()).toBe(true);
    let finished = false;
    const finishing = finishPendingSaves().then(() => (finished = true));
    await tick();
    expect(sent.map((n) => n.body)).toEqual(["typed"]);
    expect(finished).toBe(false);
    replies[0]!.resolve("n1");
    await finishing;
    expect(saved.map((s) => s.note.body)).toEqual(["typed"]);
    expect(hasPendingSaves()).toBe(false);
  });
});

describe("what the status can say when a save comes back", () => {
  it("tells the reply whether another save waits behind it", async () => {
    const more: boolean[] = [];
    const replies: ((id: string) => void)[] = [];
    const saver: Saver = new Saver({
      save: () => new Promise<string>((resolve) => replies.push(resolve)),
      load: async (id) => ({ id, title: "", body: "", folder_id: null, tags: [], rev: 1 }),
      saved: () => more.push(saver.moreToSave()),
      failed: () => undefined,
      setTimer: () => null,
      clearTimer: () => undefined,
    });
    void saver.saveNow(snap({ id: "n1" }), false);
    void saver.saveNow(snap({ id: "n1" }), false);
    replies[0]!("n1");
    await tick();
    await tick();
    saver.schedule(snap({ id: "n1" }));
    replies[1]!("n1");
    await tick();
    await tick();
    expect(more).toEqual([true, true]);
    void saver.flush();
    await tick();
    replies[2]!("n1");
    await saver.settle();
    expect(more).toEqual([true, true, false]);
  });
});

describe("saves build on the revision the editor loaded", () => {
  it("sends one save at a time, each on the revision the one before it stored", async () => {
    const { saver, sent, replies } = rig();
    saver.loaded({ id: "n1", rev: 4, body: "", tags: [] });
    void saver.saveNow(snap({ id: "n1", body: "a" }), false);
    void saver.saveNow(snap({ id: "n1", body: "ab" }), false);
    await tick();
    expect(sent.map((n) => [n.body, n.baseRev])).toEqual([["a", 4]]);
    replies[0]!.resolve("n1");
    await tick();
    await tick();
    expect(sent.map((n) => [n.body, n.baseRev])).toEqual([
      ["a", 4],
      ["ab", 11],
    ]);
    replies[1]!.resolve("n1");
    await saver.settle();
  });

  it("keeps the old base when the core merged an outside change the editor has not taken", async () => {
    const { saver, sent, replies } = rig((note) => `${note.body}\noutside`);
    saver.loaded({ id: "n1", rev: 4, body: "", tags: [] });
    void saver.saveNow(snap({ id: "n1", body: "mine" }), false);
    replies[0]!.resolve("n1");
    await saver.settle();
    expect(saver.baseOf("n1")?.rev).toBe(4);
    void saver.saveNow(snap({ id: "n1", body: "mine more" }), false);
    await tick();
    expect(sent.at(-1)?.baseRev).toBe(4);
    replies[1]!.resolve("n1");
    await saver.settle();
  });

  it("sends a save queued before the editor took over a stored text on the revision it was typed on", async () => {
    const { saver, sent, replies } = rig();
    saver.loaded({ id: "n1", rev: 4, body: "", tags: [] });
    void saver.saveNow(snap({ id: "n1", body: "a" }), false);
    void saver.saveNow(snap({ id: "n1", body: "ab" }), false);
    // Meanwhile the editor shows revision 9, changed outside.
    saver.loaded({ id: "n1", rev: 9, body: "outside", tags: [] });
    replies[0]!.resolve("n1");
    await tick();
    await tick();
    expect(sent.map((n) => n.baseRev)).toEqual([4, 4]);
    replies[1]!.resolve("n1");
    await saver.settle();
    void saver.saveNow(snap({ id: "n1", body: "outside and more" }), false);
    expect(sent.at(-1)?.baseRev).toBe(9);
    replies[2]!.resolve("n1");
    await saver.settle();
  });

  it("sends no base for a draft's first save", async () => {
    const { saver, sent, replies } = rig();
    void saver.saveNow(snap({ body: "new" }), false);
    expect(sent[0]).not.toHaveProperty("baseRev");
    replies[0]!.resolve("x");
    await saver.settle();
    expect(saver.baseOf("x")?.rev).toBe(11);
  });
});
