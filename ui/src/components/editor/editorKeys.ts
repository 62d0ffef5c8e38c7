// The editor's own chords, taken while a note is shown.
import type { Chord } from "../../state/keys";

export const SAVE_KEYS: Chord = { key: "s" };
export const MODE_KEYS: Chord = { key: "e" };
export const PREVIEW_KEYS: Chord = { key: "p" };
export const FIND_KEYS: Chord = { key: "f" };
