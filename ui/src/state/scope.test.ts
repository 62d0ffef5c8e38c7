import { describe, expect, it } from "vitest";
import type { NoteSummary } from "../records";
import { notesInScope, type NoteScope } from "./scope";

const note = (id: string, folder_id: string | null, tags: string[]): NoteSummary => ({
  id,
  title: id,
  folder_id,
  tags,
  updated_at: 0,
  pinned: false,
});

// In the order the core lists all notes; a scope keeps that order.
const NOTES = [
  note("a", "f1", ["Work", "plan"]),
  note("b", null, ["work"]),
  note("c", "f1", []),
  note("d", "f2", ["wörk", "work_x"]),
];

describe("notes in a scope", () => {
  it.each<[string, NoteScope, string[]]>([
    ["all notes", { kind: "all" }, ["a", "b", "c", "d"]],
    ["a folder's own notes", { kind: "folder", id: "f1" }, ["a", "c"]],
    ["an empty folder", { kind: "folder", id: "none" }, []],
    ["a tag, in any ASCII case", { kind: "tag", tag: "WORK" }, ["a", "b"]],
    ["a tag asked with spaces around it", { kind: "tag", tag: "  plan " }, ["a"]],
    ["a tag that only starts another", { kind: "tag", tag: "work_" }, []],
    ["a tag whose non-ASCII letters differ in case only", { kind: "tag", tag: "WÖRK" }, []],
  ])("%s", (_, scope, ids) => {
    expect(notesInScope(NOTES, scope).map((n) => n.id)).toEqual(ids);
  });
});
