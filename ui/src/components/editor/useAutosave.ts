import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../api";
import type { NoteFull } from "../../records";
import { Saver, type SaveSnapshot } from "../../state/saver";
import { toast } from "../../state/toasts";
import { msSinceLastKey } from "../../state/keysSettled";
import { TYPING_PAUSE_MS } from "../../state/typingPause";
import { typingHeld } from "../../writing/typingBatch";
import type { EditorStatus } from "../StatusBar";

export type EditorNote = Pick<NoteFull, "id" | "title" | "body" | "rev" | "folder_id" | "tags">;
export type EditorValues = { title: string; body: string; tags: string[] };
export type StatusLine = { text: string; tone: "ok" | "err" } | null;

const SAVING: StatusLine = { text: "Saving…", tone: "ok" };
const saveFailedText = (error: string) => `Save failed: ${error}`;
const reloadFailedText = (error: string) => `Saved, but reading the note back failed: ${error}`;

const sameTags = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((tag, i) => tag === b[i]);

interface Options {
  note: EditorNote;
  /** Identifies a draft until its first save; the note's tab key. */
  draftToken: string;
  scopeFolderId: string | null;
  onSaved: (note: NoteFull, draftToken: string, stillShown: boolean) => void;
  /** The values were replaced from outside: another note, or a newer revision of this one. */
  onReplaced: (anotherNote: boolean) => void;
}

/**
 * The editor's values and their saving: every change schedules an autosave, a
 * note or draft replaced by another flushes its own, and only a save of what is
 * still shown comes back on screen.
 */
export function useAutosave({ note, draftToken, scopeFolderId, onSaved, onReplaced }: Options) {
  const [title, setTitle] = useState(note.title);
  const [body, setBody] = useState(note.body);
  const [tags, setTags] = useState<string[]>(note.tags);
  const [currentId, setCurrentId] = useState(note.id);
  const [storedTitle, setStoredTitle] = useState(note.title);
  const [rev, setRev] = useState(note.rev);
  const [status, setStatusLine] = useState<StatusLine>(null);
  const [saveState, setSaveState] = useState<EditorStatus["saveState"]>("idle");

  const values = useRef<EditorValues>({ title, body, tags });
  const shown = useRef({ id: note.id, token: draftToken, folderId: note.folder_id });
  const ownSaves = useRef(new Set<string>());
  const mounted = useRef(true);
  const scopeFolder = useRef(scopeFolderId);
  scopeFolder.current = scopeFolderId;
  const callbacks = useRef({ onSaved, onReplaced });
  callbacks.current = { onSaved, onReplaced };

  const snapshot = useCallback((): SaveSnapshot => {
    const current = values.current;
    return {
      draftToken: shown.current.token,
      id: shown.current.id,
      title: current.title,
      body: current.body,
      folderId: shown.current.folderId ?? scopeFolder.current ?? null,
      tags: [...current.tags],
    };
  }, []);

  const saverRef = useRef<Saver | null>(null);
  const saver = useMemo(
    () =>
      new Saver({
        save: api.saveNote,
        load: api.loadNote,
        started: () => setSaveState("saving"),
        saved: (saved, snap, silent) => {
          ownSaves.current.add(`${saved.id}@${saved.rev}`);
          // A stored note is still shown when its id is; a draft when its tab still shows the
          // draft (or the note its first save became). Another note shown in the same tab is not.
          const shownNow = shown.current;
          const stillShown =
            mounted.current &&
            (snap.id === ""
              ? shownNow.token === snap.draftToken && (shownNow.id === "" || shownNow.id === saved.id)
              : shownNow.id === saved.id);
          if (stillShown) {
            const wasDraft = shown.current.id === "";
            shown.current = { ...shown.current, id: saved.id, folderId: saved.folder_id };
            setCurrentId(saved.id);
            setStoredTitle(saved.title);
            setRev(saved.rev);
            // The core merged a change from outside into what was sent: the editor shows the merged
            // text unless the user typed on meanwhile; then the next save merges again.
            const merged = saved.body !== snap.body;
            if (merged && values.current.body === snap.body) {
              values.current = { ...values.current, body: saved.body };
              setBody(saved.body);
              saverRef.current?.loaded({ ...saved, tags: values.current.tags });
              callbacks.current.onReplaced(false);
              // A save still scheduled holds the text from before the merge.
              if (saverRef.current?.hasPending()) saverRef.current.schedule(snapshot());
            } else if (merged) {
              saverRef.current?.schedule(snapshot());
            }
            const [stillFailed] = saverRef.current?.failedSaves() ?? [];
            if (saverRef.current?.moreToSave()) {
              setStatusLine(SAVING);
              setSaveState("saving");
            } else if (stillFailed !== undefined) {
              // Another note's text is still not stored: the status goes on saying so.
              setStatusLine({ text: saveFailedText(stillFailed), tone: "err" });
              setSaveState("error");
            } else {
              setStatusLine({ text: silent ? "Auto-saved" : "Saved", tone: "ok" });
              setSaveState("saved");
            }
            // Keys typed while the draft's first save was out go on under the note it became.
            if (wasDraft && saverRef.current?.hasPending()) saverRef.current.schedule(snapshot());
          }
          callbacks.current.onSaved(saved, snap.draftToken, stillShown);
        },
        reloadFailed: (error) => {
          const text = reloadFailedText(String(error));
          setStatusLine({ text, tone: "err" });
          setSaveState("saved");
          toast.error(text);
        },
        failed: (error) => {
          const text = saveFailedText(String(error));
          setStatusLine({ text, tone: "err" });
          setSaveState("error");
          toast.error(text);
        },
      }),
    [snapshot],
  );
  saverRef.current = saver;

  // Typed text is in `values` (and so in every save) at once; the editor's `body`, and all that
  // is drawn from it, follows when the typing pauses.
  const typedBody = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(typedBody.current), []);

  /** `typed`: the field typed into already shows the body. */
  const change = useCallback(
    (next: Partial<EditorValues>, typed = false) => {
      const current = values.current;
      // A value handed back as it stands (another mode taking the body over) is no edit to store.
      const edited =
        (next.title !== undefined && next.title !== current.title) ||
        (next.body !== undefined && next.body !== current.body) ||
        (next.tags !== undefined && !sameTags(next.tags, current.tags));
      values.current = { ...current, ...next };
      if (next.title !== undefined) setTitle(next.title);
      if (next.body !== undefined) {
        clearTimeout(typedBody.current);
        // Counted from the last key, not the last change: a long text puts keys in in batches, and
        // the preview drawn between two of them would hold the next one up. Keys still held at the
        // end of a burst go in first: a long preview drawn before them kept them out for seconds.
        const follow = () => {
          const wait = typingHeld() ? TYPING_PAUSE_MS : TYPING_PAUSE_MS - msSinceLastKey();
          if (wait > 0) typedBody.current = setTimeout(follow, wait);
          else setBody(values.current.body);
        };
        if (typed) typedBody.current = setTimeout(follow, TYPING_PAUSE_MS);
        else setBody(next.body);
      }
      if (next.tags !== undefined) setTags(next.tags);
      if (!edited) return;
      saver.schedule(snapshot());
      // Until the save has come back the text is not stored: the status says so.
      setStatusLine(SAVING);
      setSaveState("saving");
    },
    [saver, snapshot],
  );

  // Showing a note, or a revision of the shown note from outside.
  const lastNote = useRef<EditorNote | null>(null);
  useEffect(() => {
    const previous = lastNote.current;
    lastNote.current = note;
    const sameDraft = note.id === "" && draftToken === shown.current.token;
    if (previous !== null && note.id === shown.current.id && (note.id !== "" || sameDraft)) {
      // A revision from outside; an older one than shown is a late reply and is not taken.
      if (note.id !== "" && !ownSaves.current.has(`${note.id}@${note.rev}`) && note.rev > rev) {
        // Values the user has changed since the revision they were built on stay as typed; the
        // next save merges the outside change into them.
        const base = saver.baseOf(note.id);
        const bodyKept = base !== undefined && values.current.body !== base.body;
        const tagsKept = base !== undefined && !sameTags(values.current.tags, base.tags);
        if (!bodyKept) {
          values.current = { ...values.current, body: note.body };
          setBody(note.body);
          saver.loaded({ ...note, tags: tagsKept ? base.tags : note.tags });
        }
        if (!tagsKept) {
          values.current = { ...values.current, tags: note.tags };
          setTags(note.tags);
          saver.tagsTaken(note.id, note.tags);
        }
        setRev(note.rev);
        if (!bodyKept) callbacks.current.onReplaced(false);
        // Only the user's own changes, kept over the newer revision, are stored again.
        if (bodyKept || tagsKept || saver.hasPending()) saver.schedule(snapshot());
      }
      shown.current.folderId = note.folder_id;
      return;
    }
    if (previous !== null) void saver.flush();
    shown.current = { id: note.id, token: draftToken, folderId: note.folder_id };
    values.current = { title: note.title, body: note.body, tags: note.tags };
    setTitle(note.title);
    setBody(note.body);
    setTags(note.tags);
    setCurrentId(note.id);
    setStoredTitle(note.title);
    setRev(note.rev);
    saver.loaded(note);
    callbacks.current.onReplaced(true);
    // A draft shown for a while becomes a stored note; a stored note that is only read is not written.
    if (note.id === "") saver.schedule(snapshot());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [note, draftToken]);

  // A scheduled save goes out when the editor goes away; the note it stores is
  // no longer the one shown, so it is not brought back on screen.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      void saver.flush();
    };
  }, [saver]);

  const saveNow = useCallback(() => void saver.saveNow(snapshot(), false), [saver, snapshot]);

  /** The stored id of what is shown, saving a draft first; null when the user moved on meanwhile. */
  const storedId = useCallback(async (): Promise<string | null> => {
    if (shown.current.id !== "") return shown.current.id;
    const token = shown.current.token;
    await saver.saveNow(snapshot(), true);
    const id = (await saver.knownId(token)) ?? "";
    if (id === "" || shown.current.token !== token) return null;
    return shown.current.id;
  }, [saver, snapshot]);

  return {
    values,
    shown,
    title,
    body,
    tags,
    currentId,
    storedTitle,
    rev,
    status,
    setStatusLine,
    saveState,
    change,
    saveNow,
    flush: () => saver.settle(),
    storedId,
  };
}
