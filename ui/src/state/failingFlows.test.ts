// Each flow moved out of the sidebar, the folder tree and the graph view, against a core that
// fails the command: the failure is kept and told in the core's words, never shown as an empty
// answer or as done.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GraphModel } from "./graphModel";
import { bulkDeleteFailureText, createBulkDelete } from "./bulkDelete";
import { createFolderFlows, type FolderApi, type FolderFailure } from "./folderFlows";
import { loadGraph, type GraphLoad, type GraphSource } from "./graphLoad";
import { createSearch } from "./search";

const settle = () => new Promise((done) => setTimeout(done, 0));
const refuse = (text: string) => () => Promise.reject(text);

afterEach(() => vi.useRealTimers());

describe("search", () => {
  it("answers a failed search with the error, not with no hits, and a later success clears it", async () => {
    vi.useFakeTimers();
    let fails = true;
    const search = createSearch({
      searchNotes: (query) => (fails ? Promise.reject("vault locked") : Promise.resolve([{ note_id: "n", title: query, snippet: "" }])),
    });
    search.type("plan");
    await vi.advanceTimersByTimeAsync(200);
    expect(search.state.get()).toEqual({ query: "plan", hits: [], answered: "plan", error: "vault locked" });
    fails = false;
    search.type("plans");
    await vi.advanceTimersByTimeAsync(200);
    expect(search.state.get()).toMatchObject({ answered: "plans", error: null, hits: [{ title: "plans" }] });
  });

  it("takes a reply that is no list for a failure", async () => {
    vi.useFakeTimers();
    const search = createSearch({ searchNotes: () => Promise.resolve(null as never) });
    search.type("x");
    await vi.advanceTimersByTimeAsync(200);
    expect(search.state.get().error).toBe("malformed reply");
  });
});

describe("folder changes", () => {
  const working: FolderApi = {
    createFolder: () => Promise.resolve("f"),
    renameFolder: () => Promise.resolve(null),
    moveFolder: () => Promise.resolve(null),
    moveNoteToFolder: () => Promise.resolve(null),
    setFolderSortOrder: () => Promise.resolve(null),
    deleteFolder: () => Promise.resolve(null),
  };

  it.each([
    ["create", "createFolder", (f) => f.create("New", null), "Create folder failed: name too long", false],
    ["rename", "renameFolder", (f) => f.rename("f", "New"), "Rename failed: name too long", true],
    ["move", "moveFolder", (f) => f.move("f", "g"), "Move failed: circular folder parent", false],
    ["move a note", "moveNoteToFolder", (f) => f.moveNote("n", "f"), "Move note failed: note not found", false],
    ["reorder", "setFolderSortOrder", (f) => f.reorder("f", 0.5), "Reorder failed: note not found", false],
    ["delete", "deleteFolder", (f) => f.remove("f"), "Delete failed: vault locked", true],
  ] as const satisfies readonly (readonly [string, keyof FolderApi, (f: ReturnType<typeof createFolderFlows>) => Promise<boolean>, string, boolean])[])(
    "%s: a failure is kept, told once and reported as not done",
    async (_name, command, act, text, reloads) => {
      const error = text.slice(text.indexOf(": ") + 2);
      const told: FolderFailure[] = [];
      let changes = 0;
      const flows = createFolderFlows({ ...working, [command]: refuse(error) }, () => changes++, (failure) => told.push(failure));
      expect(await act(flows)).toBe(false);
      expect(flows.failure.get()?.text).toBe(text);
      expect(told.map((failure) => failure.text)).toEqual([text]);
      // A rename or delete may have been done in part: what the tree shows is read again.
      expect(changes).toBe(reloads ? 1 : 0);

      const fixed = createFolderFlows(working, () => changes++, (failure) => told.push(failure));
      expect(await act(fixed)).toBe(true);
      expect(fixed.failure.get()).toBeNull();
      expect(told).toHaveLength(1);
    },
  );
});

describe("deleting the selection", () => {
  it("deletes what it can, keeps the rest and tells why", async () => {
    const gone: string[][] = [];
    const told: string[] = [];
    const flow = createBulkDelete(
      { deleteNote: (id) => (id === "b" ? Promise.reject("database or disk is full") : Promise.resolve(null)) },
      (ids) => gone.push([...ids]),
      (text) => told.push(text),
    );
    expect(await flow.run(["a", "b", "c"])).toEqual({ deleted: ["a", "c"], kept: ["b"] });
    expect(gone).toEqual([["a", "c"]]);
    expect(told).toEqual(["Could not delete 1 of 3 notes: database or disk is full"]);
    expect(flow.error.get()).toBe(told[0]);
    expect(bulkDeleteFailureText(1, 1, "vault locked")).toBe("Could not delete the note: vault locked");
  });
});

describe("loading the graph", () => {
  const reply = () => Promise.resolve(new Response("{}").body!);
  const never = new Promise<string>(() => undefined);
  const graph = { nodes: [{ id: "a" }] } as unknown as GraphModel;
  const readsGraph = () => Promise.resolve(graph);
  const loads = async (source: GraphSource) => {
    const shown: GraphLoad[] = [];
    loadGraph(source, (load) => shown.push(load));
    await settle();
    return shown;
  };

  const failing: [string, GraphSource, string][] = [
    ["the command fails", { build: refuse("vault locked"), read: readsGraph, broken: never }, "vault locked"],
    ["the reply is no graph", { build: reply, read: async () => null, broken: never }, "malformed reply"],
    [
      "the reader fails",
      { build: reply, read: () => new Promise<GraphModel>(() => undefined), broken: Promise.resolve("the graph's reader failed: boom") },
      "the graph's reader failed: boom",
    ],
  ];
  it.each(failing)("%s: the load ends with the error and no graph", async (_name, source, error) => {
    expect((await loads(source)).at(-1)).toEqual({ graph: null, loaded: true, error });
  });

  it("shows the graph when it loads", async () => {
    expect((await loads({ build: reply, read: readsGraph, broken: never })).at(-1)).toEqual({ graph, loaded: true, error: null });
  });
});
