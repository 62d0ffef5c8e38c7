import { describe, expect, it } from "vitest";
import type { NoteFull, NoteToSave } from "../records";
import { AUTOSAVE_MS, Saver, type SaveSnapshot } from "./saver";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function rig() {
  const sent: NoteToSave[] = [];
  const replies: ReturnType<typeof deferred<string>>[] = [];
  const saved: { note: NoteFull; snapshot: SaveSnapshot }[] = [];
  const timers: { run: () => void; ms: number; live: boolean }[] = [];
  const saver = new Saver({
    save: (note) => {
      sent.push(note);
      const reply = deferred<string>();
      replies.push(reply);
      return reply.promise;
    },
    load: async (id) => ({ id, title: "", body: "", folder_id: null, tags: [], rev: sent.length }),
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
    expect(sent.map((n) => n.id)).toEqual(["", ""]);
    replies.forEach((r, i) => r.resolve(`id-${i}`));
  });
});
