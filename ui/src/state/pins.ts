import { api } from "../api";
import type { NoteSummary } from "../records";
import { sortNotes } from "./navigation";
import type { ValueStore } from "./valueStore";

/**
 * Flips a note's pin in the list of notes at once, and back when the core refuses; the note
 * moves where the core's next list puts it (pinned notes first).
 */
export async function pinOptimistically(notes: ValueStore<readonly NoteSummary[]>, id: string, pinned: boolean): Promise<void> {
  const flip = (value: boolean) =>
    notes.set(sortNotes(notes.get().map((note) => (note.id === id ? { ...note, pinned: value } : note)), "updated"));
  flip(pinned);
  try {
    await api.setNotePinned(id, pinned);
  } catch {
    flip(!pinned);
  }
}
