import { describe, expect, it } from "vitest";
import { shiftIntoWindow } from "./useKeptInWindow";

describe("a menu kept inside the window", () => {
  it.each([
    ["inside", { left: 10, top: 10, right: 190, bottom: 110 }, { dx: 0, dy: 0 }],
    ["past the right edge", { left: 600, top: 10, right: 780, bottom: 110 }, { dx: -66, dy: 0 }],
    ["past the bottom", { left: 10, top: 420, right: 190, bottom: 520 }, { dx: 0, dy: -46 }],
    ["past the left and top", { left: -20, top: -5, right: 160, bottom: 95 }, { dx: 26, dy: 11 }],
  ])("%s", (_, box, shift) => {
    expect(shiftIntoWindow(box, 720, 480)).toEqual(shift);
  });
});
