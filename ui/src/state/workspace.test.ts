import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { NoteFull, NoteSummary } from "../records";
import { coalesce } from "./coalesce";
import { useStoreForTesting } from "./storage";
import { AFTER_SAVE, createWorkspace, type WorkspaceApi } from "./workspace";

interface Pending {
  command: string;
  args: unknown[];
  settle(value: unknown): void;
  fail(error: string): void;
}

/** A core whose replies the test hands out one by one, in any order. */
function fakeCore() {
  const pending: Pending[] = [];
  const sent: string[] = [];
  const command =
    (name: string) =>
    (...args: unknown[]) =>
      new Promise<never>((resolve, reject) => {
        sent.push(name);
        pending.push({ command: name, args, settle: resolve as (value: unknown) => void, fail: reject });
      });
  const api = {
    listNotes: command("list_notes"),
    listFolders: command("list_folders"),
    listTags: command("list_tags"),
    loadNote: command("load_note"),
    lockVault: command("lock_vault"),
    vaultsCurrent: command("vaults_current"),
    vaultsList: command("vaults_list"),
    getOrCreateDailyNote: command("get_or_create_daily_note"),
  } as unknown as WorkspaceApi;
  const take = (name: string, match: (args: unknown[]) => boolean = () => true): Pending => {
    const index = pending.findIndex((p) => p.command === name && match(p.args));
    if (index < 0) throw new Error(`no ${name} waiting; waiting: ${pending.map((p) => p.command).join(", ")}`);
    return pending.splice(index, 1)[0]!;
  };
  return {
    api,
    sent,
    pending,
    reply: async (name: string, value: unknown, match?: (args: unknown[]) => boolean) => {
      take(name, match).settle(value);
      await settle();
    },
    /** Answers everything waiting (and what those answers ask next) with empty values. */
    async drain(values: Record<string, unknown> = {}) {
      while (pending.length > 0) {
        const next = pending.shift()!;
        next.settle(next.command in values ? values[next.command] : next.command === "vaults_current" ? null : []);
        await settle();
      }
    },
  };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

const note = (id: string, rev = 1, title = id): NoteFull => ({ id, title, body: `${id} body`, folder_id: null, tags: [], rev });
const summary = (id: string, extra: Partial<NoteSummary> = {}): NoteSummary => ({
  id,
  title: id,
  folder_id: null,
  tags: [],
  updated_at: 0,
  pinned: false,
  ...extra,
});
const byId = (id: string) => (args: unknown[]) => args[0] === id;

beforeEach(() => useStoreForTesting(null));
afterEach(() => useStoreForTesting(undefined));

async function unlockedWorkspace() {
  const core = fakeCore();
  const workspace = createWorkspace(core.api);
  workspace.unlocked("vault-a");
  await core.drain();
  core.sent.length = 0;
  return { core, workspace };
}

describe("workspace lists", () => {
  it("asks for the note list before the tag counts at unlock", async () => {
    const core = fakeCore();
    createWorkspace(core.api).unlocked("vault-a");
    expect(core.sent.slice(0, 3)).toEqual(["list_folders", "list_notes", "list_tags"]);
  });

  it("fetches each list once after a save, for every reader", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.noteSaved(note("a"), "a", true);
    await core.drain({ list_notes: [summary("a")] });
    expect(core.sent.sort()).toEqual(["list_folders", "list_notes", "list_tags"]);
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["a"]);
  });

  it("runs one fetch at a time and queues one more however many ask meanwhile", async () => {
    const { core, workspace } = await unlockedWorkspace();
    for (let i = 0; i < 4; i++) void workspace.changed(["notes"]);
    await settle();
    expect(core.sent).toEqual(["list_notes"]);
    await core.reply("list_notes", [summary("old")]);
    expect(core.sent).toEqual(["list_notes", "list_notes"]);
    await core.reply("list_notes", [summary("new")]);
    await settle();
    expect(core.sent).toHaveLength(2);
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["new"]);
  });

  it("fetches a list for a screen that appears unless one is under way", async () => {
    const { core, workspace } = await unlockedWorkspace();
    // The screens an unlock builds appear while its fetches run.
    void workspace.changed(["notes"]);
    void workspace.freshen(["notes"]);
    await core.reply("list_notes", []);
    expect(core.sent).toEqual(["list_notes"]);
    // Later, what changed outside the page shows up when a screen appears.
    void workspace.freshen(["notes", "folders"]);
    await settle();
    expect(core.sent).toEqual(["list_notes", "list_notes", "list_folders"]);
  });

  it("shows lists asked for together in one go, even to a screen that joined one of them", async () => {
    const { core, workspace } = await unlockedWorkspace();
    const drawn: string[] = [];
    workspace.notes.subscribe(() => drawn.push(`notes ${workspace.folders.get().length}`));
    workspace.folders.subscribe(() => drawn.push(`folders ${workspace.notes.get().length}`));
    void workspace.changed(["notes", "folders"]);
    void workspace.freshen(["notes"]);
    await core.reply("list_notes", [summary("a")]);
    expect(drawn).toEqual([]);
    await core.reply("list_folders", [{ id: "f", name: "F", parent_id: null, updated_at: 0, sort_order: 0 }]);
    expect(drawn).toEqual(["notes 0", "folders 1"]);
  });

  it("never shows a reply over a later one of the same list", async () => {
    const { core, workspace } = await unlockedWorkspace();
    void workspace.changed(["notes", "folders"]);
    await settle();
    void workspace.changed(["notes"]);
    await core.reply("list_notes", [summary("old")]);
    // The second fetch of the notes, queued behind the first, answers before the folders do.
    await core.reply("list_notes", [summary("new")]);
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["new"]);
    await core.reply("list_folders", []);
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["new"]);
  });

  it("drops a list that arrives after the vault was locked", async () => {
    const { core, workspace } = await unlockedWorkspace();
    void workspace.changed(AFTER_SAVE);
    const locking = workspace.lock();
    await core.reply("lock_vault", null);
    expect(await locking).toBe(true);
    await core.drain({ list_notes: [summary("secret")] });
    expect(workspace.notes.get()).toEqual([]);
    expect(workspace.current.get()).toBeNull();
  });

  it("stays unlocked and keeps its lists when the core refuses to lock", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.notes.set([summary("kept")]);
    const locking = workspace.lock();
    await settle();
    core.pending.shift()!.fail("busy");
    expect(await locking).toBe(false);
    expect(workspace.session.get().unlocked).toBe(true);
    expect(workspace.notes.get()).toHaveLength(1);
  });
});

describe("a long note list at unlock", () => {
  const folder = { id: "f", name: "F", parent_id: null, updated_at: 0, sort_order: 0 };
  const whole = [summary("a", { folder_id: "f" }), summary("b"), summary("c")];
  /** What hears the first notes of the list_notes waiting in the core, if anything does. */
  const hearerOf = (core: ReturnType<typeof fakeCore>) =>
    core.pending.find((p) => p.command === "list_notes")?.args[1] as ((notes: NoteSummary[]) => void) | undefined;
  const ids = (list: readonly NoteSummary[] | null) => list?.map((n) => n.id) ?? null;

  it("draws its first notes once the folders they go in are in, then the whole list", async () => {
    const core = fakeCore();
    const workspace = createWorkspace(core.api);
    workspace.unlocked("vault-a");
    hearerOf(core)!(whole.slice(0, 2));
    await settle();
    expect(workspace.notesArriving.get()).toBeNull();

    await core.reply("list_folders", [folder]);
    expect(ids(workspace.notesArriving.get())).toEqual(["a", "b"]);
    expect(workspace.folders.get()).toEqual([folder]);
    expect(workspace.notesLoaded.get()).toBe(false);
    expect(workspace.notes.get()).toEqual([]);

    await core.reply("list_notes", whole);
    await core.reply("list_tags", []);
    expect(workspace.notesArriving.get()).toBeNull();
    expect(workspace.notesLoaded.get()).toBe(true);
    expect(ids(workspace.notes.get())).toEqual(["a", "b", "c"]);
  });

  it("draws none of the first notes of a vault locked meanwhile", async () => {
    const core = fakeCore();
    const workspace = createWorkspace(core.api);
    workspace.unlocked("vault-a");
    const hearOld = hearerOf(core)!;
    await core.reply("list_folders", [folder]);
    const locking = workspace.lock();
    await core.reply("lock_vault", null);
    await locking;
    workspace.unlocked("vault-b");
    hearOld([summary("secret")]);
    await core.reply("list_folders", []);
    expect(workspace.notesArriving.get()).toBeNull();

    // The new vault's list waits behind the old one, and is heard once it starts.
    await core.reply("list_notes", [summary("secret")]);
    hearerOf(core)!(whole.slice(0, 1));
    await settle();
    expect(ids(workspace.notesArriving.get())).toEqual(["a"]);
    await core.drain({ list_notes: whole });
    expect(workspace.notesArriving.get()).toBeNull();
    expect(ids(workspace.notes.get())).toEqual(["a", "b", "c"]);
  });

  it("asks to hear only the session's first list", async () => {
    const { core, workspace } = await unlockedWorkspace();
    void workspace.changed(["notes"]);
    await settle();
    expect(core.sent).toEqual(["list_notes"]);
    expect(hearerOf(core)).toBeUndefined();
  });
});

describe("tabs across vaults", () => {
  beforeEach(() => {
    const kept = new Map<string, string>();
    useStoreForTesting({
      getItem: (key) => kept.get(key) ?? null,
      setItem: (key, value) => void kept.set(key, value),
      removeItem: (key) => void kept.delete(key),
    });
  });

  async function tabsAfter(unlockSecond: string) {
    const { core, workspace } = await unlockedWorkspace();
    workspace.openNote("a1");
    await core.reply("load_note", note("a1"));
    const locking = workspace.lock();
    await settle();
    await core.reply("lock_vault", null);
    await locking;
    workspace.unlocked(unlockSecond);
    await settle();
    return { core, workspace };
  }

  it("shows none of the old vault's tabs after a switch, and asks for none of its notes", async () => {
    const { core, workspace } = await tabsAfter("vault-b");
    expect(workspace.tabs.get().tabs).toEqual([]);
    expect(workspace.tabs.get().activeKey).toBeNull();
    expect(core.pending.some((p) => p.command === "load_note")).toBe(false);
    expect(workspace.current.get()).toBeNull();
  });

  it("keeps the tabs when the same vault is unlocked again", async () => {
    const { core, workspace } = await tabsAfter("vault-a");
    expect(workspace.tabs.get().tabs.map((t) => t.id)).toEqual(["a1"]);
    await core.reply("load_note", note("a1"), byId("a1"));
    expect(workspace.current.get()?.id).toBe("a1");
  });

  it("keeps the switch across a restart of the page", async () => {
    await tabsAfter("vault-b");
    const restarted = createWorkspace(fakeCore().api);
    expect(restarted.tabs.get().tabs).toEqual([]);
  });
});

describe("the note shown", () => {
  it("opens the note clicked while the previous note's save comes back", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.openNote("a");
    await core.reply("load_note", note("a"));
    workspace.openNote("b");
    // A's save returns and its refresh runs while B is still loading.
    workspace.noteSaved(note("a", 2), "a", false);
    void workspace.changed(["current"]);
    await settle();
    for (const list of ["list_notes", "list_folders", "list_tags"]) await core.reply(list, []);
    await core.reply("load_note", note("a", 2), byId("a"));
    await core.reply("load_note", note("b"), byId("b"));
    expect(workspace.current.get()?.id).toBe("b");
    expect(workspace.tabs.get().activeKey).toBe("b");
  });

  it("shows only the last note asked for when loads come back out of order", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.openNote("a");
    workspace.openNote("b");
    await core.reply("load_note", note("b"), byId("b"));
    await core.reply("load_note", note("a"), byId("a"));
    expect(workspace.current.get()?.id).toBe("b");
  });

  it("keeps a reload of the shown note from replacing a note opened meanwhile", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.openNote("a");
    await core.reply("load_note", note("a"));
    void workspace.changed(["current"]);
    workspace.openNote("b");
    await core.reply("load_note", note("b"), byId("b"));
    await core.reply("load_note", note("a", 5), byId("a"));
    expect(workspace.current.get()?.id).toBe("b");
  });

  it("gives a saved draft's tab the note's id without loading it again", async () => {
    const { core, workspace } = await unlockedWorkspace();
    workspace.newNote();
    const draftTab = workspace.tabs.get().activeKey!;
    expect(workspace.current.get()?.id).toBe("");
    workspace.noteSaved(note("n1", 1, "Plan"), draftTab, true);
    await core.drain();
    expect(workspace.tabs.get().tabs).toEqual([{ key: "n1", id: "n1", title: "Plan" }]);
    expect(workspace.current.get()?.id).toBe("n1");
    expect(core.sent).not.toContain("load_note");
  });

  it("closes the tabs of deleted notes only and shows the tab that takes over", async () => {
    const { core, workspace } = await unlockedWorkspace();
    for (const id of ["a", "b", "c"]) {
      workspace.openNote(id);
      await core.reply("load_note", note(id));
    }
    workspace.activateTab("b");
    await core.reply("load_note", note("b"));
    workspace.notesDeleted(["b", "zz"]);
    await core.reply("load_note", note("c"), byId("c"));
    await core.drain();
    expect(workspace.tabs.get().tabs.map((t) => t.id)).toEqual(["a", "c"]);
    expect(workspace.current.get()?.id).toBe("c");
  });
});

describe("coalesce", () => {
  function gatedTask() {
    const order: string[] = [];
    const gates: (() => void)[] = [];
    let runs = 0;
    const task = coalesce(async () => {
      const n = ++runs;
      order.push(`start ${n}`);
      await new Promise<void>((open) => gates.push(open));
      order.push(`end ${n}`);
      if (n === 2) throw new Error("refused");
    });
    const openNext = async () => {
      await settle();
      gates.shift()!();
      await settle();
    };
    return { task, order, openNext, runs: () => runs };
  }

  it("starts a queued run only after the running one ended, and lets a failure pass", async () => {
    const { task, order, openNext, runs } = gatedTask();
    const first = task.run();
    const second = task.run();
    expect(task.run()).toBe(second);
    await openNext();
    await openNext();
    await first;
    await second;
    expect(order).toEqual(["start 1", "end 1", "start 2", "end 2"]);
    void task.run();
    await openNext();
    expect(runs()).toBe(3);
  });

  it("joins the run under way, or the queued one, instead of adding another", async () => {
    const { task, openNext, runs } = gatedTask();
    const first = task.run();
    expect(task.join()).toBe(first);
    const queued = task.run();
    expect(task.join()).toBe(queued);
    await openNext();
    await openNext();
    await queued;
    expect(runs()).toBe(2);
    const fresh = task.join();
    await openNext();
    await fresh;
    expect(runs()).toBe(3);
  });
});

describe("failures the workspace tells", () => {
  async function tellingWorkspace() {
    const core = fakeCore();
    const told: string[] = [];
    const workspace = createWorkspace(core.api, Date.now, (text) => told.push(text));
    workspace.unlocked("vault-a");
    await core.drain({ list_notes: [summary("kept")] });
    core.sent.length = 0;
    return { core, workspace, told };
  }

  it("tells a note that did not open and shows nothing else in its place", async () => {
    const { core, workspace, told } = await tellingWorkspace();
    workspace.openNote("gone");
    await settle();
    core.pending.shift()!.fail("note not found");
    await settle();
    expect(told).toEqual(["Could not open the note: note not found"]);
    expect(workspace.current.get()).toBeNull();
    expect(workspace.tabs.get().tabs).toEqual([]);
  });

  it("keeps the list shown when reading it again fails, and tells why", async () => {
    const { core, workspace, told } = await tellingWorkspace();
    void workspace.changed(["notes"]);
    await settle();
    core.pending.shift()!.fail("vault locked");
    await settle();
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["kept"]);
    expect(told).toEqual(["Could not load the notes: vault locked"]);
    // Told once while it keeps failing, and again after it was read once more.
    void workspace.changed(["notes"]);
    await settle();
    core.pending.shift()!.fail("vault locked");
    await settle();
    expect(told).toHaveLength(1);
    void workspace.changed(["notes"]);
    await core.reply("list_notes", [summary("back")]);
    void workspace.changed(["notes"]);
    await settle();
    core.pending.shift()!.fail("vault locked");
    await settle();
    expect(told).toHaveLength(2);
    expect(workspace.notes.get().map((n) => n.id)).toEqual(["back"]);
  });

  it("tells nothing of a note asked for before another", async () => {
    const { core, workspace, told } = await tellingWorkspace();
    workspace.openNote("first");
    workspace.openNote("second");
    await settle();
    core.pending.shift()!.fail("note not found");
    await core.reply("load_note", note("second"));
    expect(told).toEqual([]);
    expect(workspace.current.get()?.id).toBe("second");
  });
});
