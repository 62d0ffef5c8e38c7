import { describe, expect, it } from "vitest";
import type { FolderOut } from "../records";
import { folderPath, titleText, wordChipText } from "./frame";

const folder = (id: string, parent: string | null): FolderOut => ({ id, name: id.toUpperCase(), parent_id: parent, updated_at: 0, sort_order: 0 });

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

describe("word chip", () => {
  it.each([
    [1, null, "1 word"],
    [0, null, "0 words"],
    [250, 2, "250 words · 2 min read"],
  ])("%i words, %s minutes", (words, minutes, expected) => {
    expect(wordChipText(words, minutes)).toBe(expected);
  });
});
