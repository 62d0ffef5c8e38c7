import { describe, expect, it } from "vitest";
import { checkCreateLocal, checkCreateOnline, checkUnlock } from "./gateChecks";

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join("  \n ");

describe("gate checks", () => {
  it.each([
    [null, "x", "Pick a vault"],
    ["v", "", "Passphrase required"],
    ["v", "a", null],
    ["v", "   ", null],
  ])("unlock %s/%j", (selected, passphrase, expected) => {
    expect(checkUnlock(selected, passphrase)).toBe(expected);
  });

  it.each([
    ["  ", "long enough", "Vault name required"],
    ["Work", "abc", "Passphrase ≥ 4 chars"],
    ["Work", "🔑🔑🔑", "Passphrase ≥ 4 chars"],
    ["Work", "abcd", null],
  ])("local %j/%j", (name, passphrase, expected) => {
    expect(checkCreateLocal(name, passphrase)).toBe(expected);
  });

  it.each([
    [words(11), "Work", "abcd", "Paste your 12-word phrase from the web app / Solana wallet"],
    [words(24), "Work", "abcd", null],
    [words(12), " ", "abcd", "Vault name required"],
    [words(12), "Work", "abc", "Local passphrase ≥ 4 chars"],
  ])("online phrase/%j/%j", (phrase, name, passphrase, expected) => {
    expect(checkCreateOnline(name, phrase, passphrase)).toBe(expected);
  });
});
