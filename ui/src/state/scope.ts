// Which notes the sidebar and the note list show: all, one folder's or one tag's.
import type { NoteFull, NoteSummary } from "../records";

export type NoteScope = { kind: "all" } | { kind: "folder"; id: string } | { kind: "tag"; tag: string };

/** The note shown: a stored note, or a draft with an empty id. */
export type CurrentNote = Pick<NoteFull, "id" | "title" | "body" | "rev" | "folder_id" | "tags">;

// The core compares tags without regard to ASCII case, after trimming the one asked for.
const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/**
 * The scope's notes out of the list of all notes, in its order: the notes the
 * core's folder and tag lists hold, without asking it again.
 */
export function notesInScope(notes: readonly NoteSummary[], scope: NoteScope): readonly NoteSummary[] {
  if (scope.kind === "all") return notes;
  if (scope.kind === "folder") return notes.filter((note) => note.folder_id === scope.id);
  const wanted = asciiLower(scope.tag.trim());
  return notes.filter((note) => note.tags.some((tag) => asciiLower(tag) === wanted));
}

export function draftFor(scope: NoteScope): CurrentNote {
  return {
    id: "",
    title: "",
    body: "",
    rev: 0,
    folder_id: scope.kind === "folder" ? scope.id : null,
    tags: scope.kind === "tag" ? [scope.tag] : [],
  };
}
