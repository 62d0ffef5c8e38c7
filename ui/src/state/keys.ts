// Key chords of the page: how a chord is matched against a key press and how it
// is shown. The chord's main modifier is ⌘ on macOS and Ctrl elsewhere.

export interface Chord {
  /** The key as the browser names it, a lower-case letter for letters. */
  key: string;
  shift?: boolean;
  /** Option on macOS, Alt elsewhere. */
  alt?: boolean;
  /** Other characters the same keys produce: Option's products on a macOS keyboard, a shifted sign. */
  also?: readonly string[];
  /** What a hint shows for the key, when not the key itself. */
  label?: string;
}

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

declare global {
  interface Window {
    /** Set by the desktop shell before any page script: the system the window runs on. */
    __quorvelPlatform?: string;
  }
}

/**
 * The shell names its system; elsewhere (a browser) the platform string decides.
 * Never the user agent: the desktop's web view claims to be Safari on macOS.
 */
export function isMacPlatform(declared: string | undefined, platform: string): boolean {
  if (declared) return declared === "macos";
  return /^Mac/i.test(platform);
}

export const IS_MAC =
  typeof navigator !== "undefined" &&
  isMacPlatform(typeof window !== "undefined" ? window.__quorvelPlatform : undefined, navigator.platform ?? "");

/**
 * A chord with Shift takes the letter in either case, one with Option its
 * characters in either case; a plain chord takes only its own characters, so a
 * capital letter (Shift held) is not the plain letter.
 */
export function chordMatches(chord: Chord, press: KeyPress): boolean {
  if (!press.metaKey && !press.ctrlKey) return false;
  const keys = [chord.key, ...(chord.also ?? [])];
  if (chord.alt) return press.altKey && (keys.includes(press.key) || keys.includes(press.key.toLowerCase()));
  if (chord.shift) return press.shiftKey && press.key.toLowerCase() === chord.key;
  return keys.includes(press.key);
}

function keyLabel(chord: Chord): string {
  return chord.label ?? chord.key.toUpperCase();
}

const WORDS: Record<string, string> = { "⌘": "Ctrl", "⌥": "Alt" };

/**
 * Every key hint of the page passes through here, written with the macOS glyphs.
 * Elsewhere ⌘ reads "Ctrl" and ⌥ reads "Alt", with a "+" so that the word does not
 * run into the next key; ⇧, ⏎ and every other glyph stay as they are.
 */
export function keyHint(glyphs: string, mac: boolean = IS_MAC): string {
  if (mac) return glyphs;
  const chars = [...glyphs];
  return chars.map((char, index) => {
    const word = WORDS[char];
    if (word === undefined) return char;
    const next = chars[index + 1];
    return next === undefined || /\s/.test(next) ? word : `${word}+`;
  }).join("");
}

/** "⌥⌘T" and "⌘⇧D" on macOS; "Alt+Ctrl+T" and "Ctrl+⇧D" elsewhere. */
export function formatChord(chord: Chord, mac: boolean = IS_MAC): string {
  return keyHint(`${chord.alt ? "⌥" : ""}⌘${chord.shift ? "⇧" : ""}${keyLabel(chord)}`, mac);
}
