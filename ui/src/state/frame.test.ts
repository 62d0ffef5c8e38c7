import { describe, expect, it } from "vitest";
import type { FolderOut } from "../records";
import { folderPath, syncChipText, syncState, titleText, wordChipText } from "./frame";

const folder = (id: string, parent: string | null): FolderOut => ({ id, name: id.toUpperCase(), parent_id: parent });

describe("breadcrumb path", () => {
  it.each([
    ["no folder", null, [], []],
    ["a nested folder, top down", "c", [folder("a", null), folder("b", "a"), folder("c", "b")], ["a", "b", "c"]],
    ["a parent missing from the list", "c", [folder("c", "gone")], ["c"]],
    ["a parent cycle", "a", [folder("a", "b"), folder("b", "a")], ["b", "a"]],
    ["a folder that is its own parent", "a", [folder("a", "a")], ["a"]],
    ["an unknown folder", "zz", [folder("a", null)], []],
  ])("%s", (_, id, folders, expected) => {
    expect(folderPath(id, folders).map((f) => f.id)).toEqual(expected);
  });
});

describe("title text", () => {
  it.each([
    ["  Plan  ", "Work", "Plan"],
    ["   ", "Work", "Quorvel — Work"],
    ["", null, "Quorvel"],
  ])("%j in %j reads %j", (title, vault, expected) => {
    expect(titleText(title, vault)).toBe(expected);
  });
});

describe("sync chip", () => {
  const status = (configured: boolean, signed_in: boolean) => ({
    configured,
    signed_in,
    email: null,
    pending_outbox: 0,
    last_push_at: null,
  });
  const identity = { configured: true, solana_address: "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin" };

  it.each([
    [status(true, true), null, "connected", "Synced"],
    [status(false, false), identity, "linked", "Linked 9xQe…VFin"],
    [status(true, false), null, "offline", "Offline"],
    [status(false, false), null, "unknown", "Not signed in"],
    [null, null, "unknown", "Not signed in"],
  ])("%o with %o", (s, id, state, text) => {
    const derived = syncState(s, id);
    expect(derived).toBe(state);
    expect(syncChipText(derived, null, id)).toBe(text);
  });
});

describe("word chip", () => {
  it.each([
    [1, null, "1 word"],
    [0, null, "0 words"],
    [250, 2, "250 words · 2 min read"],
  ])("%i words, %s minutes", (words, minutes, expected) => {
    expect(wordChipText(words, minutes)).toBe(expected);
  });
});
