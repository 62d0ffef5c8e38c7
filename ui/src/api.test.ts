import { afterEach, describe, expect, it } from "vitest";
import { api } from "./api";
import { setHostForTesting, type Host } from "./host/host";

interface Recorder extends Host {
  calls: [string, Record<string, unknown> | undefined][];
  dialogs: unknown[];
}

function recorder(dialogAnswer: unknown, reply: (command: string) => unknown = () => null): Recorder {
  const calls: Recorder["calls"] = [];
  const dialogs: unknown[] = [];
  return {
    calls,
    dialogs,
    invoke: async (command, args) => {
      calls.push([command, args]);
      const value = reply(command);
      if (value instanceof Error) throw value.message;
      return value;
    },
    invokeStream: async () => new Response("null").body!,
    listen: () => () => undefined,
    startDrag: async () => undefined,
    toggleMaximize: async () => undefined,
    openFolderDialog: async (options) => (dialogs.push(options), dialogAnswer),
    saveFileDialog: async (options) => (dialogs.push(options), dialogAnswer),
    confirm: async () => true,
    alert: async () => undefined,
  };
}

afterEach(() => setHostForTesting(undefined));

describe("argument objects", () => {
  it("sends null for an absent folder and parent", async () => {
    const host = recorder(null);
    setHostForTesting(host);
    await api.listNotes();
    await api.createFolder("Ideas");
    expect(host.calls).toEqual([
      ["list_notes", { folderId: null }],
      ["create_folder", { name: "Ideas", parentId: null }],
    ]);
  });

  it("takes the save-note arguments from the record's fields only", async () => {
    const host = recorder(null, () => "n1");
    setHostForTesting(host);
    const note = { id: null, title: "T", body: "B", folderId: "f", tags: ["x"], extra: "dropped" };
    expect(await api.saveNote(note)).toBe("n1");
    expect(host.calls[0]).toEqual(["save_note", { id: null, title: "T", body: "B", folderId: "f", tags: ["x"] }]);
  });

  it("leaves the proof page's address to the core", async () => {
    const host = recorder(null);
    setHostForTesting(host);
    await api.openProveOnWeb("My note");
    await api.openProveOnWeb(null);
    expect(host.calls).toEqual([
      ["open_prove_on_web", { baseUrl: null, noteTitle: "My note" }],
      ["open_prove_on_web", { baseUrl: null, noteTitle: null }],
    ]);
  });

  it("passes the core's error text through unchanged", async () => {
    setHostForTesting(recorder(null, () => new Error("wrong passphrase")));
    await expect(api.openVault("v", "p")).rejects.toBe("wrong passphrase");
  });
});

describe("the note export's save dialog", () => {
  it.each([null, undefined, ["/a", "/b"], 7])("a dialog answer of %j resolves null and sends nothing", async (answer) => {
    const host = recorder(answer);
    setHostForTesting(host);
    expect(await api.exportNoteMarkdown("n1", "Plan")).toBeNull();
    expect(host.calls).toEqual([]);
  });

  it("sends the chosen path and resolves with it", async () => {
    const host = recorder("/tmp/x");
    setHostForTesting(host);
    expect(await api.exportNoteMarkdown("n1", "Plan")).toBe("/tmp/x");
    expect(host.calls).toEqual([["export_note_markdown", { id: "n1", targetPath: "/tmp/x" }]]);
  });

  it("offers the title as file name, or note for an empty title, as a Markdown file", async () => {
    const host = recorder(null);
    setHostForTesting(host);
    await api.exportNoteMarkdown("n1", "");
    await api.exportNoteMarkdown("n2", "a/b: c");
    const markdown = { filterName: "Markdown", filterExtension: "md" };
    expect(host.dialogs).toEqual([
      { defaultName: "note.md", ...markdown },
      { defaultName: "a/b: c.md", ...markdown },
    ]);
  });

  it("a failing command rejects after the dialog", async () => {
    setHostForTesting(recorder("/tmp/x", () => new Error("vault locked")));
    await expect(api.exportNoteMarkdown("n1", "Plan")).rejects.toBe("vault locked");
  });
});

describe("the vault folder dialogs", () => {
  const methods = [
    ["exportVaultToDir", "export_vault_to_dir", "Pick a folder to export the vault to"],
    ["importVaultFromDir", "import_vault_from_dir", "Pick the folder Claude edited"],
  ] as const;

  it.each(methods)("%s: a cancelled dialog resolves null and sends nothing", async (method) => {
    for (const answer of [null, ["/a", "/b"]]) {
      const host = recorder(answer);
      setHostForTesting(host);
      expect(await api[method]()).toBeNull();
      expect(host.calls).toEqual([]);
    }
  });

  it.each(methods)("%s: sends the chosen folder and resolves with the reply", async (method, command, title) => {
    const host = recorder("/home/a/vault-out", () => ({ target_dir: "/home/a/vault-out" }));
    setHostForTesting(host);
    expect(await api[method]()).toEqual({ target_dir: "/home/a/vault-out" });
    expect(host.dialogs).toEqual([{ title }]);
    expect(host.calls).toEqual([[command, { targetDir: "/home/a/vault-out" }]]);
  });

  it.each(methods)("%s: a failing command rejects with the core's text", async (method) => {
    setHostForTesting(recorder("/x", () => new Error("not a directory: /x")));
    await expect(api[method]()).rejects.toBe("not a directory: /x");
  });
});

describe("the folder watch", () => {
  it("a cancelled picker resolves null and starts nothing", async () => {
    for (const answer of [null, ["/a", "/b"]]) {
      const host = recorder(answer);
      setHostForTesting(host);
      expect(await api.watchFolderStart()).toBeNull();
      expect(host.calls).toEqual([]);
    }
  });

  it("watches the chosen folder and resolves with its path", async () => {
    const host = recorder("/home/a/exchange");
    setHostForTesting(host);
    expect(await api.watchFolderStart()).toBe("/home/a/exchange");
    expect(host.dialogs).toEqual([{ title: "Pick the folder to watch (Claude/agent edits)" }]);
    expect(host.calls).toEqual([["watch_folder_start", { path: "/home/a/exchange" }]]);
  });

  it("a folder that cannot be watched rejects with the watcher's text", async () => {
    setHostForTesting(recorder("/gone", () => new Error('No path was found. about ["/gone"]')));
    await expect(api.watchFolderStart()).rejects.toBe('No path was found. about ["/gone"]');
  });
});
