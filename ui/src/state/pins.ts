import type { Dispatch, SetStateAction } from "react";
import { api } from "../api";
import type { NoteSummary } from "../records";

/** Flips a note's pin in a shown list at once, and back when the core refuses. */
export async function pinOptimistically(setNotes: Dispatch<SetStateAction<NoteSummary[]>>, id: string, pinned: boolean): Promise<void> {
  const flip = (value: boolean) => setNotes((list) => list.map((note) => (note.id === id ? { ...note, pinned: value } : note)));
  flip(pinned);
  try {
    await api.setNotePinned(id, pinned);
  } catch {
    flip(!pinned);
  }
}
