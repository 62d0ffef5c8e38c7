// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderPreview } from "../markdown/preview";
import { DIAG_NOTE_TAG, DIAG_NOTE_TITLE, runDiagnostics, type DiagnosticStep, type DiagnosticsEnv } from "./diagnostics";

type Failing = "saveNote" | "saveAttachment" | "deleteNote" | "listNoteHistory";

function fakeEnv(failing: Failing[] = []) {
  const calls: string[] = [];
  const fail = (name: Failing) => {
    calls.push(name);
    if (failing.includes(name)) return Promise.reject(`${name} refused`);
    return null;
  };
  const api: DiagnosticsEnv["api"] = {
    listFolders: async () => (calls.push("listFolders"), []),
    saveNote: async (note) => {
      expect(note).toEqual({ id: null, title: DIAG_NOTE_TITLE, body: "Diagnostics test body", folderId: null, tags: [DIAG_NOTE_TAG] });
      return (await fail("saveNote")) ?? "note-1234567890";
    },
    saveAttachment: async () =>
      (await fail("saveAttachment")) ?? { id: "a77ac4ed-1234-4567-89ab-cdef01234567", filename: "diag-test.png", mime: "image/png", size: 70, created_at: 1 },
    loadAttachment: async () => (calls.push("loadAttachment"), { id: "a77ac4ed-1234-4567-89ab-cdef01234567", filename: "diag-test.png", mime: "image/png", size: 3, data_b64: "AAEC" }),
    listNoteHistory: async () => (await fail("listNoteHistory")) ?? [{ id: "u1", rev: 1, created_at: 1, device_id: "d" }],
    loadNoteAtRev: async () => (calls.push("loadNoteAtRev"), "Diagnostics test body"),
    deleteNote: async () => (await fail("deleteNote"), null),
  };
  const env: DiagnosticsEnv = {
    api,
    editor: () => null,
    editorBox: () => null,
    wait: async () => undefined,
    renderMarkdown: (markdown, addresses) => renderPreview(markdown, { attachmentLinks: addresses, titleToId: new Map() }) ?? "",
    loadNoteEditor: async () => ({}),
  };
  return { env, calls };
}

async function run(env: DiagnosticsEnv) {
  const rows: DiagnosticStep[] = [];
  await runDiagnostics(env, (row) => rows.push(row));
  return rows;
}

const summary = (rows: DiagnosticStep[]) => rows.map((row) => `${row.pass ? "PASS" : "FAIL"} ${row.name}`);

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:quorvel-app://localhost/fake");
  URL.revokeObjectURL = vi.fn();
  vi.stubGlobal("fetch", vi.fn(async () => new Response(new Uint8Array([0, 1, 2]))));
});
afterEach(() => vi.unstubAllGlobals());

describe("diagnostics run", () => {
  it.each([
    [
      "without an editor, the editor steps fail or add nothing",
      [] as Failing[],
      [
        "PASS IPC: listFolders",
        "PASS Save note",
        "PASS Save attachment",
        "PASS Resolve blob URL",
        "FAIL Tiptap editor",
        "FAIL DOM <img> present",
        "PASS Note history",
        "PASS loadNoteAtRev",
        "PASS Markdown preview keeps image src",
        "PASS E2E: md → preview <img>",
        "PASS Cleanup",
      ],
    ],
    [
      "an attachment that cannot be saved skips every step that needs it",
      ["saveAttachment"] as Failing[],
      [
        "PASS IPC: listFolders",
        "PASS Save note",
        "FAIL Save attachment",
        "FAIL Tiptap editor",
        "FAIL DOM <img> present",
        "PASS Note history",
        "PASS loadNoteAtRev",
        "PASS Cleanup",
      ],
    ],
    [
      "a note that cannot be saved leaves nothing to clean up",
      ["saveNote"] as Failing[],
      ["PASS IPC: listFolders", "FAIL Save note", "FAIL Tiptap editor", "FAIL DOM <img> present"],
    ],
    [
      "a failed history skips its reading, and a failed delete adds no cleanup row",
      ["listNoteHistory", "deleteNote"] as Failing[],
      [
        "PASS IPC: listFolders",
        "PASS Save note",
        "PASS Save attachment",
        "PASS Resolve blob URL",
        "FAIL Tiptap editor",
        "FAIL DOM <img> present",
        "FAIL Note history",
        "PASS Markdown preview keeps image src",
        "PASS E2E: md → preview <img>",
      ],
    ],
  ])("%s", async (_, failing, expected) => {
    const { env } = fakeEnv(failing);
    expect(summary(await run(env))).toEqual(expected);
  });

  it("details name what each step saw; the run deletes its note softly, last, and releases what it made", async () => {
    const { env, calls } = fakeEnv();
    const rows = await run(env);
    const detail = (name: string) => rows.find((row) => row.name === name)?.detail;
    expect(detail("IPC: listFolders")).toBe("0 folders");
    expect(detail("Save note")).toBe("id: note-123…");
    expect(detail("Save attachment")).toBe("att id: a77ac4ed…, size: 70");
    expect(detail("Tiptap editor")).toBe("null");
    expect(detail("DOM <img> present")).toBe("testEditorRef not attached");
    expect(detail("Note history")).toBe("1 entries");
    expect(detail("loadNoteAtRev")).toBe('21 chars: "Diagnostics test body…"');
    expect(detail("Markdown preview keeps image src")).toBe("got: quorvel-attachment:fake-id-123");
    expect(detail("E2E: md → preview <img>")).toBe("imgs: 1, src: blob:quorvel-app://localhost/f…, fetched: 200 3 bytes");
    expect(detail("Cleanup")).toBe("test note deleted");
    expect(calls.at(-1)).toBe("deleteNote");
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:quorvel-app://localhost/fake");
    expect(document.querySelectorAll(".diag-render")).toHaveLength(0);
  });
});
