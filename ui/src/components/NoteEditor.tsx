import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { markdownToHtmlWithAttachments } from "../markdown/convert";
import type { NoteFull, NoteSummary } from "../records";
import { chordMatches } from "../state/keys";
import { KEYS, readEditMode, readViewMode, writeRaw } from "../state/storage";
import { titleIndex } from "../state/titleIndex";
import { wordCount } from "../state/wordCount";
import { batchTyping, flushTyping, type TypingBatch } from "../writing/typingBatch";
import { BacklinksFooter } from "./BacklinksFooter";
import { EditorActions } from "./editor/EditorActions";
import { ProofButton } from "./editor/ProofButton";
import { useProofFlow } from "./editor/useProofFlow";
import { FIND_KEYS, MODE_KEYS, PREVIEW_KEYS, SAVE_KEYS } from "./editor/editorKeys";
import { EditorToolbar, type EditMode, type ViewMode } from "./editor/EditorToolbar";
import { FindBar, useFindState } from "./editor/FindBar";
import { FindHighlight } from "./editor/FindHighlight";
import { MarkdownPopup } from "./editor/MarkdownPopup";
import { TagBar } from "./editor/TagBar";
import { useAttachments } from "./editor/useAttachments";
import { takeOutsideText, writeWholeText } from "./editor/outsideTextArea";
import { useAutosave, type EditorNote } from "./editor/useAutosave";
import { useWritingAids } from "./editor/useWritingAids";
import { MarkdownPreview } from "./MarkdownPreview";
import { RevisionHistory } from "./RevisionHistory";
import type { RichContent, RichEditorHandle } from "./RichEditor";
import { IDLE_EDITOR_STATUS, type EditorStatus } from "./StatusBar";
import { WikilinkCards } from "./WikilinkCards";

// The rich editor's code is evaluated only when rich mode is first used, so start-up
// does not pay for it.
const RichEditor = lazy(() => import("./RichEditor").then((module) => ({ default: module.RichEditor })));

export type { EditorNote };

export interface EditorHandle {
  /** Saves a scheduled autosave at once, under the note it belongs to. */
  flush(): Promise<void>;
}

interface Props {
  note: EditorNote;
  /** Identifies a draft until its first save; the note's tab key. */
  draftToken: string;
  scopeFolderId: string | null;
  allNotes: readonly NoteSummary[];
  typewriter: boolean;
  onSaved: (note: NoteFull, draftToken: string, stillShown: boolean) => void;
  onDeleted: () => void;
  onOpenNote: (id: string) => void;
  onStatus: (status: EditorStatus) => void;
  handleRef: { current: EditorHandle | null };
}

/** Keys that only plain ⌘ or Ctrl with a letter reach: Shift or Option chords are someone else's. */
const plainChord = (event: KeyboardEvent) => !event.altKey && !event.shiftKey;

export function NoteEditor({ note, draftToken, scopeFolderId, allNotes, typewriter, onSaved, onDeleted, onOpenNote, onStatus, handleRef }: Props) {
  const [editMode, setEditMode] = useState<EditMode>(readEditMode);
  const [viewMode, setViewMode] = useState<ViewMode>(readViewMode);
  const [richContent, setRichContent] = useState<RichContent>({ html: "", version: 0, anotherNoteAt: 0 });
  const [historyShown, setHistoryShown] = useState(false);
  // Counts the notes shown, so that parts holding state of one note start afresh with the next.
  const [shownCount, setShownCount] = useState(0);
  const textarea = useRef<HTMLTextAreaElement>(null);
  const mdPane = useRef<HTMLDivElement>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const richEditor = useRef<RichEditorHandle | null>(null);
  const modeRef = useRef(editMode);
  modeRef.current = editMode;
  const linksRef = useRef<ReadonlyMap<string, string>>(new Map());
  // The body was last replaced by a newer text of the note shown, not by another note.
  const sameNoteReplaced = useRef(false);

  /** Gives the rich editor the body again; not an edit. */
  const refillRich = useCallback((anotherNote = false) => {
    if (modeRef.current !== "richtext") return;
    setRichContent((old) => ({
      html: markdownToHtmlWithAttachments(autosave.values.current.body, linksRef.current),
      version: old.version + 1,
      anotherNoteAt: anotherNote ? old.version + 1 : old.anotherNoteAt,
    }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const autosave = useAutosave({
    note,
    draftToken,
    scopeFolderId,
    onSaved,
    onReplaced: (anotherNote) => {
      sameNoteReplaced.current = !anotherNote;
      if (anotherNote) setShownCount((n) => n + 1);
      refillRich(anotherNote);
    },
  });
  const { values, shown, body, change, saveNow } = autosave;
  handleRef.current = { flush: autosave.flush };

  const attachments = useAttachments({
    body,
    linksRef,
    storedId: autosave.storedId,
    shownId: () => shown.current.id,
    appendToBody: (text) => change({ body: values.current.body + text }),
    richMode: () => modeRef.current === "richtext",
    richEditor,
    refillRich,
    setStatusLine: autosave.setStatusLine,
  });

  const textareaShown = editMode === "markdown" && viewMode !== "preview";
  // Keys that a long text holds back belong to the note they were typed into: they go in before
  // another note's text replaces it (layout effects run before the values move to the next note).
  const typingBatch = useRef<TypingBatch | null>(null);
  useLayoutEffect(() => {
    const area = textarea.current;
    if (!area) return;
    const batch = batchTyping(area, (text) => change({ body: text }, true));
    typingBatch.current = batch;
    return () => {
      batch.dispose();
      typingBatch.current = null;
    };
  }, [textareaShown, change]);
  useLayoutEffect(() => flushTyping(), [note, draftToken]);
  // The text area keeps its own text while the user types: handing a long body back on every
  // keystroke, as a controlled field (or a changed default value) does, rewrites its whole text
  // node each time. Only a body from elsewhere (another note, a newer revision, an aid's edit),
  // or a text area that has just appeared, gets the body written in. A newer text of the same
  // note keeps the caret, the selection, the scroll and the undo history.
  // Typed text reaches `body` later than the text area: the values hold the newest body.
  useLayoutEffect(() => {
    const area = textarea.current;
    const newest = values.current.body;
    const sameNote = sameNoteReplaced.current;
    sameNoteReplaced.current = false;
    if (!area || area.value === newest) return;
    if (sameNote) takeOutsideText(area, newest);
    else writeWholeText(area, newest);
  });
  const aids = useWritingAids({ textarea, body, notes: allNotes, typewriter: typewriter && textareaShown, onText: (text) => change({ body: text }) });
  const { caret } = aids;
  const finder = useFindState();
  const openFind = finder.open;

  const words = useMemo(() => wordCount(body), [body]);
  const statusCallback = useRef(onStatus);
  statusCallback.current = onStatus;

  const lastTitleIndex = useRef<ReadonlyMap<string, string> | undefined>(undefined);
  const titleToId = useMemo(() => (lastTitleIndex.current = titleIndex(allNotes, lastTitleIndex.current)), [allNotes]);

  const chooseView = useCallback((mode: ViewMode) => {
    setViewMode(mode);
    writeRaw(KEYS.viewMode, mode);
  }, []);

  const chooseMode = useCallback(
    (mode: EditMode) => {
      if (mode === modeRef.current) return;
      modeRef.current = mode;
      setEditMode(mode);
      writeRaw(KEYS.editMode, mode);
      if (mode === "richtext") refillRich();
      else change({ body: values.current.body });
    },
    [refillRich, change, values],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!plainChord(event)) return;
      const press = { key: event.key.toLowerCase(), metaKey: event.metaKey, ctrlKey: event.ctrlKey, shiftKey: false, altKey: false };
      if (chordMatches(SAVE_KEYS, press)) {
        event.preventDefault();
        saveNow();
      } else if (chordMatches(MODE_KEYS, press)) {
        event.preventDefault();
        chooseMode(modeRef.current === "markdown" ? "richtext" : "markdown");
      } else if (chordMatches(PREVIEW_KEYS, press) && editMode === "markdown") {
        event.preventDefault();
        chooseView(viewMode === "preview" ? "edit" : "preview");
      } else if (chordMatches(FIND_KEYS, press) && editMode === "markdown") {
        event.preventDefault();
        openFind(textarea.current);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [saveNow, chooseView, chooseMode, editMode, viewMode, openFind]);

  const proofFlow = useProofFlow(autosave.currentId, autosave.storedTitle, autosave.setStatusLine);
  const onchainTx = proofFlow.proof?.onchain_tx ?? null;
  const proofState = onchainTx ? "verified" : proofFlow.pending ? "pending" : "none";
  useEffect(() => {
    statusCallback.current({
      saveState: autosave.saveState,
      wordCount: words,
      proofState,
      caret: editMode === "markdown" ? caret : null,
      readingMinutes: words === 0 ? null : Math.max(1, Math.round(words / 220)),
    });
  }, [autosave.saveState, words, proofState, caret, editMode]);
  // Without an editor there is nothing to report; a wait it left running stays unseen.
  useEffect(() => () => statusCallback.current(IDLE_EDITOR_STATUS), []);

  // A new note starts with its title: the caret waits there.
  const isDraft = note.id === "";
  useEffect(() => {
    if (isDraft) titleField.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [draftToken]);


  const actionProps = {
    noteId: autosave.currentId,
    storedTitle: autosave.storedTitle,
    onSave: saveNow,
    onHistory: () => setHistoryShown(true),
    onDeleted,
    setStatusLine: autosave.setStatusLine,
    proofButton: <ProofButton noteId={autosave.currentId} flow={proofFlow} />,
  };

  return (
    <div className="note-editor" onDragOver={attachments.onDragOver} onDrop={attachments.onDrop}>
      <input ref={titleField} className="title-input" placeholder="Untitled" value={autosave.title} onChange={(event) => change({ title: event.target.value })} />
      <TagBar key={shownCount} tags={autosave.tags} currentTags={() => values.current.tags} onChange={(tags) => change({ tags })} />
      <EditorToolbar
        editMode={editMode}
        viewMode={viewMode}
        onEditMode={chooseMode}
        onViewMode={chooseView}
        foldableActions={<EditorActions part="foldable" key={shownCount} {...actionProps} />}
      >
        <EditorActions part="main" key={shownCount} {...actionProps} />
      </EditorToolbar>
      {finder.find.shown && <FindBar state={finder.find} onChange={finder.setFind} textarea={textarea} body={body} hidden={editMode !== "markdown"} />}
      {editMode === "richtext" ? (
        <Suspense fallback={<div className="rich-loading">Loading editor…</div>}>
          <RichEditor
            content={richContent}
            onChange={(markdown) => change({ body: markdown }, true)}
            onFiles={(files) => void attachments.attach(files)}
            onDesktopDrop={attachments.desktopDrop}
            onDesktopPaste={attachments.desktopPaste}
            handleRef={richEditor}
            onOpenTitle={(wanted) => {
              const id = titleToId.get(wanted);
              if (id) onOpenNote(id);
            }}
          />
        </Suspense>
      ) : (
        <>
          <div ref={mdPane} className={`md-pane view-${viewMode}`}>
            {viewMode !== "preview" && (
              <textarea
                ref={textarea}
                className={`md-textarea${typewriter ? " typewriter" : ""}`}
                spellCheck={false}
                placeholder="Start writing… markdown + [[Wikilinks]] supported. Type / for commands"
                onChange={(event) => {
                  // A text from elsewhere written in through the browser's editing is already the body.
                  if (event.target.value !== values.current.body) change({ body: event.target.value }, true);
                }}
                {...aids.textareaProps}
                onPaste={attachments.onPaste}
              />
            )}
            {viewMode !== "preview" && aids.popup && <MarkdownPopup view={aids.popup} textarea={textarea} onPick={aids.pickRow} />}
            {viewMode !== "preview" && finder.find.shown && finder.find.match && (
              <FindHighlight textarea={textarea} match={finder.find.match} body={body} />
            )}
            {viewMode !== "edit" && (
              <MarkdownPreview key={shownCount} body={body} attachmentLinks={attachments.links} titleToId={titleToId} onOpenNote={onOpenNote} />
            )}
            <WikilinkCards container={mdPane} titleToId={titleToId} />
          </div>
        </>
      )}
      <div className="editor-footer">
        <span className={autosave.status ? `status ${autosave.status.tone}` : ""}>{autosave.status ? autosave.status.text : "\u00a0"}</span>
        <span>
          {words} words · {body.length} chars{autosave.rev > 0 ? ` · rev ${autosave.rev}` : ""}
        </span>
      </div>
      {proofFlow.proof && onchainTx && (
        <div
          className="onchain-line"
          title={`Timestamped on Solana at ${new Date(proofFlow.proof.signed_at).toLocaleString()}`}
        >
          ✓ On-chain proof · {proofFlow.proof.pubkey_b58.slice(0, 8)}… · tx {onchainTx.slice(0, 12)}…
        </div>
      )}
      {autosave.currentId !== "" && <BacklinksFooter title={autosave.storedTitle} onOpenNote={onOpenNote} />}
      {historyShown && autosave.currentId !== "" && <RevisionHistory noteId={autosave.currentId} onClose={() => setHistoryShown(false)} />}
    </div>
  );
}
