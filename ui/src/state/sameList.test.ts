import { describe, expect, it } from "vitest";
import { sameList } from "./sameList";

const note = (over: Record<string, unknown> = {}) => ({ id: "a", title: "A", folder_id: null, tags: ["x", "y"], updated_at: 1, pinned: false, ...over });

describe("same list", () => {
  it.each([
    ["equal records, other objects", [note()], [note()], true],
    ["a tag list in another order", [note()], [note({ tags: ["y", "x"] })], false],
    ["a later time", [note()], [note({ updated_at: 2 })], false],
    ["a pin", [note()], [note({ pinned: true })], false],
    ["a field more", [note()], [note({ extra: 1 })], false],
    ["another length", [note()], [note(), note({ id: "b" })], false],
    ["another order", [note(), note({ id: "b" })], [note({ id: "b" }), note()], false],
    ["two empty lists", [], [], true],
  ])("%s: %s", (_, a, b, same) => {
    expect(sameList(a, b)).toBe(same);
  });
});
