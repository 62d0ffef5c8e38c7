import { describe, expect, it } from "vitest";
import type { NoteSummary } from "../records";
import { completionRows, tagsHint, wikilinkQuery } from "./completion";
import { applyEdit, caretAt, type TextEdit, type TextState } from "./edit";
import { countMatches, findNext, findPrevious, foldCase, matchCountText, scrollToShowMatch } from "./find";
import { continueList } from "./lists";
import { CLOSED, isPlainKey, keyOutcome, menusAt, type Menus } from "./menus";
import { pairEdit } from "./pairs";
import { SLASH_COMMANDS, slashQuery, slashRows } from "./slash";
import { lineHeightOf, typewriterScrollTop } from "./typewriter";

/** A text with "|" for the caret, or "«" and "»" around a selection. */
function state(marked: string): TextState {
  const caret = marked.indexOf("|");
  if (caret !== -1) return { text: marked.replace("|", ""), selectionStart: caret, selectionEnd: caret };
  const start = marked.indexOf("«");
  const end = marked.indexOf("»") - 1;
  return { text: marked.replace("«", "").replace("»", ""), selectionStart: start, selectionEnd: end };
}

/** The text after an edit, with "|" at the caret (or "«" "»" around the selection). */
function after(before: TextState, edit: TextEdit | null): string | null {
  if (!edit) return null;
  const text = applyEdit(before.text, edit);
  if (edit.selectionStart === edit.selectionEnd) return `${text.slice(0, edit.selectionStart)}|${text.slice(edit.selectionStart)}`;
  return `${text.slice(0, edit.selectionStart)}«${text.slice(edit.selectionStart, edit.selectionEnd)}»${text.slice(edit.selectionEnd)}`;
}

const note = (title: string, tags: string[] = []): NoteSummary => ({ id: `id-${title}`, title, folder_id: null, tags, updated_at: 0, pinned: false });

describe("caret", () => {
  it.each([
    ["", 0, 1, 1],
    ["abc", 2, 1, 3],
    ["ab\ncd", 3, 2, 1],
    ["ab\ncd\n", 6, 3, 1],
    ["a\n\nxyz", 5, 3, 3],
  ])("%j at %i is line %i, column %i", (text, position, line, col) => expect(caretAt(text, position)).toEqual({ line, col }));
});

describe("slash menu", () => {
  it.each([
    ["/|", ""],
    ["/ta|", "ta"],
    ["text\n/co|", "co"],
    ["/my_cmd-2|", "my_cmd-2"],
    ["/é|", "é"],
    [" /|", null],
    ["a/|", null],
    ["/a b|", null],
    ["/a.|", null],
    ["|/a", null],
  ])("%j opens with the query %j", (marked, query) => {
    const { text, selectionStart } = state(marked);
    expect(slashQuery(text, selectionStart)?.query ?? null).toBe(query);
  });

  it.each([
    ["", ["date", "time", "h1", "h2", "h3", "todo", "bullet", "numbered", "quote", "divider"]],
    ["co", ["code"]],
    ["ta", ["divider", "table"]],
    ["tab", ["table"]],
    ["H", ["h1", "h2", "h3", "todo", "divider"]],
    ["list", ["todo", "bullet", "numbered"]],
    ["zzz", []],
  ])("the query %j lists %j", (query, ids) => expect(slashRows(query).map((command) => command.id)).toEqual(ids));

  it("inserts its texts", () => {
    const now = new Date(Date.UTC(2024, 5, 1, 23, 30));
    const inserted = Object.fromEntries(SLASH_COMMANDS.map((command) => [command.id, command.insert(now)]));
    expect(inserted).toMatchObject({
      date: "2024-06-01",
      h1: "# ",
      todo: "- [ ] ",
      divider: "---\n",
      code: "```\n\n```",
      table: "| Col 1 | Col 2 |\n| --- | --- |\n|  |  |\n",
    });
    expect(inserted.time).toMatch(/\d\d.\d\d/);
  });
});

describe("wikilink query", () => {
  it.each([
    ["[[|", ""],
    ["[[Pro|", "Pro"],
    ["see [[My No|", "My No"],
    ["`code [[Pro|`", "Pro"],
    ["[[a]] and [[b|", "b"],
    ["[[a]]|", null],
    ["[[a]] b|", null],
    ["[[a\nb|", null],
    ["[|", null],
    ["|[[", null],
    ["[|[", null],
    ["[[[x|", "x"],
  ])("%j gives %j", (marked, query) => {
    const { text, selectionStart } = state(marked);
    expect(wikilinkQuery(text, selectionStart)?.query ?? null).toBe(query);
  });

  it("rows: titles beginning with the query first, then in order, at most eight", () => {
    const notes = ["Project plan", "My project", "Another", "proposal", "Reproduce", "", "Zeta pro"].map((t) => note(t));
    expect(completionRows(notes, "Pro").map((n) => n.title)).toEqual(["Project plan", "proposal", "My project", "Reproduce", "Zeta pro"]);
    expect(completionRows(notes, "").map((n) => n.title)).toEqual(["", "Another", "My project", "Project plan", "proposal", "Reproduce", "Zeta pro"]);
    expect(completionRows(Array.from({ length: 12 }, (_, i) => note(`n${i}`)), "n")).toHaveLength(8);
  });

  it("hints with the first two tags", () => expect(tagsHint(note("a", ["x", "y", "z"]))).toBe("#x #y"));
});

describe("pairs", () => {
  it.each([
    ["|", "(", "(|)"],
    ["| x", "(", "(|) x"],
    ["|x", "(", null],
    ["|_", "[", null],
    ["|7", "{", null],
    ["«word»", "[", "[word|]"],
    ["«word»", '"', '"word|"'],
    ['"|"', '"', '""|'],
    ["'|'", "'", "''|"],
    ["`|`", "`", "``|"],
    ["(|)", ")", "()|"],
    ["[|]", "]", "[]|"],
    ["{|}", "}", "{}|"],
    ["(|", ")", null],
    ["(|]", ")", null],
    ["|", "a", null],
    ['"|', '"', '""|"'],
  ])("%j typing %j gives %j", (marked, key, result) => {
    const before = state(marked);
    expect(after(before, pairEdit(before, key))).toBe(result);
  });
});

describe("list continuation on Enter", () => {
  it.each([
    ["- item|", "- item\n- |"],
    ["* item|", "* item\n* |"],
    ["  - nested|", "  - nested\n  - |"],
    ["- [ ] task|", "- [ ] task\n- |"],
    ["3. word|", "3. word\n4. |"],
    ["  9. x|", "  9. x\n  10. |"],
    ["> quoted|", "> quoted\n> |"],
    [">quoted|", ">quoted\n>|"],
    ["- item|rest", "- item\n- |rest"],
    ["a\n- |", "a\n\n|"],
    ["  - |", "  \n|"],
    ["1. |", "\n|"],
    ["> |", "\n|"],
    ["  > |", "\n|"],
    ["plain|", null],
    ["-item|", null],
    ["3.word|", null],
    ["- a\n- b «sel»tail", "- a\n- b \n- |tail"],
  ])("%j gives %j", (marked, result) => {
    const before = state(marked);
    expect(after(before, continueList(before))).toBe(result);
  });
});

describe("keys with a menu open", () => {
  const notes = [note("Abc"), note("Project"), note("Prose")];
  const press = (marked: string, key: string, menus?: Menus, shiftKey = false) => {
    const before = state(marked);
    const open = menus ?? menusAt(before.text, before.selectionStart);
    const outcome = keyOutcome(before, { key, shiftKey }, open, notes, new Date(Date.UTC(2024, 0, 2)));
    return { outcome, text: after(before, outcome.edit) };
  };

  it.each([
    ["[[ab|]]", "[[Abc]]|"],
    ["[[ab|", "[[Abc]]|"],
    ["see [[ab|]] and [[Prose]]", "see [[Abc]]| and [[Prose]]"],
    ["[[ab|] x", "[[Abc]]|] x"],
    ["[[ab| ]]", "[[Abc]]| ]]"],
  ])("picking a note in %j takes the pairing's closing brackets: %j", (marked, result) => {
    expect(press(marked, "Enter").text).toBe(result);
  });

  it("Tab picks the selected slash command", () => {
    expect(press("/tab|", "Tab").text).toBe("| Col 1 | Col 2 |\n| --- | --- |\n|  |  |\n|");
  });

  it("the arrows move the selection and wrap; a pick takes the row selected", () => {
    const at = state("[[Pro|");
    let menus = menusAt(at.text, at.selectionStart);
    for (const key of ["ArrowUp", "ArrowUp", "ArrowDown", "ArrowDown", "ArrowDown"]) menus = keyOutcome(at, { key, shiftKey: false }, menus, notes).menus!;
    expect(menus.wikilink?.selected).toBe(1);
    expect(press("[[Pro|", "Enter", menus).text).toBe("[[Prose]]|");
  });

  it("a selection beyond the rows picks the last row", () => {
    expect(press("/h|", "Enter", { slash: { start: 0, query: "h", selected: 40 }, wikilink: null }).text).toBe("---\n|");
  });

  it("the slash menu wins over the wikilink menu", () => {
    expect(press("/[[|", "Escape").outcome).toMatchObject({ handled: true, menus: CLOSED });
    expect(press("/date|", "Enter").text).toBe("2024-01-02|");
  });

  it.each([
    ["an open slash menu", "/h|"],
    ["an open wikilink menu", "[[Pro|"],
    ["a list item", "- item|"],
    ["an open bracket", "(|)"],
    ["plain text", "words|"],
  ])("no plain key is taken with %s", (_name, marked) => {
    for (const key of ["a", "Z", "é", "7", " "]) {
      expect(isPlainKey(key)).toBe(true);
      expect(press(marked, key).outcome).toMatchObject({ handled: false, edit: null });
    }
  });

  it("with no rows the keys keep their ordinary effect, list continuation included", () => {
    expect(press("- [[zzz|", "Enter").outcome).toMatchObject({ handled: false, edit: null });
    expect(press("/zzz|", "ArrowDown").outcome.handled).toBe(false);
  });

  it("other keys fall through to pairs and lists", () => {
    expect(press("/|", "(").text).toBe("/(|)");
    expect(press("- a|", "Enter", CLOSED).text).toBe("- a\n- |");
    expect(press("- a|", "Enter", CLOSED, true).outcome.handled).toBe(false);
  });
});

describe("find", () => {
  it.each([
    ["AaA", "a", 3, "3 matches"],
    ["aaaa", "aa", 2, "2 matches"],
    ["one", "ONE", 1, "1 match"],
    ["one", "two", 0, "no matches"],
    ["one", "", 0, ""],
  ])("%j holds %j %i times", (text, needle, count, shown) => {
    expect(countMatches(text, needle)).toBe(count);
    expect(matchCountText(text, needle)).toBe(shown);
  });

  it.each([
    ["next from the start", "next", 0, [0, 1]],
    ["next from inside", "next", 1, [1, 2]],
    ["next from the end wraps to the first", "next", 3, [0, 1]],
    ["previous before the match that ends at the position", "previous", 2, [0, 1]],
    ["previous from the start wraps to the last", "previous", 0, [2, 3]],
    ["previous before the first match wraps to the last", "previous", 1, [2, 3]],
  ] as const)("%s", (_, direction, position, [start, end]) => {
    const find = direction === "next" ? findNext : findPrevious;
    expect(find("AaA", "a", position)).toEqual({ start, end });
  });

  it.each([
    ["next", "abab", "ab", [[0, 2], [2, 4], [0, 2]]],
    ["previous", "abab", "ab", [[2, 4], [0, 2], [2, 4]]],
    ["previous", "AaA", "a", [[2, 3], [1, 2], [0, 1], [2, 3]]],
  ] as const)("repeated %s finds in %j walk every match and wrap", (direction, text, needle, expected) => {
    const find = direction === "next" ? findNext : findPrevious;
    let position = 0;
    const seen: number[][] = [];
    for (let i = 0; i < expected.length; i++) {
      const match = find(text, needle, position)!;
      seen.push([match.start, match.end]);
      position = match.end;
    }
    expect(seen).toEqual(expected);
  });

  it("nothing for an empty text or no match", () => {
    expect(findNext("abc", "", 0)).toBeNull();
    expect(findPrevious("abc", "x", 2)).toBeNull();
  });

  it("folding keeps positions when lower case is longer", () => {
    const text = "İstanbul ist";
    expect(foldCase(text)).toHaveLength(text.length);
    expect(findNext(text, "IST", 1)).toEqual({ start: 9, end: 12 });
  });

  // A view 100 px tall scrolled to 200, lines 20 px.
  it.each([
    ["a match in view stays", 220, 240, null],
    ["a match touching the bottom edge stays", 280, 300, null],
    ["a match below the view comes to the middle", 600, 620, 560],
    ["a match half below the view comes to the middle", 290, 310, 250],
    ["a match above the view comes to the middle", 100, 120, 60],
    ["a match near the top never scrolls above the text", 20, 40, 0],
    ["a match taller than the view shows from its top", 500, 700, 500],
  ] as const)("%s", (_, top, bottom, expected) => {
    expect(scrollToShowMatch({ top, bottom, scrollTop: 200, visibleHeight: 100, lineHeight: 20 })).toBe(expected);
  });
});

describe("typewriter scrolling", () => {
  it.each([
    [0, 20, 300, 600, 10],
    [10, 20, 300, 600, 210],
    [0, 20, 0, 600, 0],
  ])("line %i of %i px below %i px of space in %i px scrolls to %i", (lineIndex, lineHeight, spaceAbove, visibleHeight, top) =>
    expect(typewriterScrollTop({ lineIndex, lineHeight, spaceAbove, visibleHeight })).toBe(top),
  );

  it("reads the line height, 20 px when it cannot", () => {
    expect(lineHeightOf({ lineHeight: "23.2px" })).toBe(23.2);
    expect(lineHeightOf({ lineHeight: "normal" })).toBe(20);
  });
});
