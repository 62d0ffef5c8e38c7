import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from "react";
import { api } from "../api";
import { attachmentAddress, bytesToBase64, rememberAttachment } from "../markdown/attachments";
import { markdownToHtmlWithAttachments } from "../markdown/convert";
import { attachmentIds, attachmentReference } from "../markdown/wikilinks";
import type { NoteFull, NoteSummary } from "../records";
import { Saver, type SaveSnapshot } from "../state/saver";
import { usePreviewBody } from "../state/previewBody";
import { clampEditorFontSize, EDITOR_FONT_SIZE, KEYS, readEditMode, readViewMode, writeRaw } from "../state/storage";
import { toast } from "../state/toasts";
import { MarkdownPreview } from "./MarkdownPreview";
import type { RichContent, RichEditorHandle } from "./RichEditor";
import type { EditorStatus } from "./StatusBar";

// The rich editor's code is evaluated only when rich mode is first used, so start-up
// does not pay for it.
const RichEditor = lazy(() => import("./RichEditor").then((module) => ({ default: module.RichEditor })));

export type EditorNote = Pick<NoteFull, "id" | "title" | "body" | "rev" | "folder_id" | "tags">;
type EditMode = "markdown" | "richtext";
type ViewMode = "edit" | "split" | "preview";
type SaveState = EditorStatus["saveState"];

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
  onSaved: (note: NoteFull, draftToken: string, stillShown: boolean) => void;
  onDeleted: () => void;
  onOpenNote: (id: string) => void;
  onStatus: (status: EditorStatus) => void;
  handleRef: { current: EditorHandle | null };
}

export function wordCount(body: string): number {
  const trimmed = body.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

export function cleanTag(input: string): string {
  return input.trim().replace(/,/g, "");
}

const DELETE_ARM_MS = 4000;

export function NoteEditor({ note, draftToken, scopeFolderId, allNotes, onSaved, onDeleted, onOpenNote, onStatus, handleRef }: Props) {
  const [title, setTitle] = useState(note.title);
  const [body, setBody] = useState(note.body);
  const [tags, setTags] = useState<string[]>(note.tags);
  const [tagInput, setTagInput] = useState("");
  const [currentId, setCurrentId] = useState(note.id);
  const [storedTitle, setStoredTitle] = useState(note.title);
  const [rev, setRev] = useState(note.rev);
  const [editMode, setEditMode] = useState<EditMode>(readEditMode);
  const [richContent, setRichContent] = useState<RichContent>({ html: "", version: 0, anotherNoteAt: 0 });
  const [viewMode, setViewMode] = useState<ViewMode>(readViewMode);
  const [status, setStatusLine] = useState<{ text: string; tone: "ok" | "err" } | null>(null);
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const [deleteArmed, setDeleteArmed] = useState(false);
  const [attachmentLinks, setAttachmentLinks] = useState<ReadonlyMap<string, string>>(new Map());
  const [caret, setCaret] = useState({ line: 1, col: 1 });

  const values = useRef({ title, body, tags });
  const shown = useRef({ id: note.id, token: draftToken, folderId: note.folder_id });
  const ownSaves = useRef(new Set<string>());
  const mounted = useRef(true);
  const scopeFolder = useRef(scopeFolderId);
  scopeFolder.current = scopeFolderId;
  const textarea = useRef<HTMLTextAreaElement>(null);
  const callbacks = useRef({ onSaved, onStatus });
  callbacks.current = { onSaved, onStatus };

  const linksRef = useRef<ReadonlyMap<string, string>>(new Map());
  linksRef.current = attachmentLinks;
  const modeRef = useRef(editMode);
  modeRef.current = editMode;
  const richEditor = useRef<RichEditorHandle | null>(null);
  /** Gives the rich editor the body again; not an edit. */
  const refillRich = useCallback((anotherNote = false) => {
    if (modeRef.current !== "richtext") return;
    setRichContent((old) => ({
      html: markdownToHtmlWithAttachments(values.current.body, linksRef.current),
      version: old.version + 1,
      anotherNoteAt: anotherNote ? old.version + 1 : old.anotherNoteAt,
    }));
  }, []);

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
            setStatusLine({ text: silent ? "Auto-saved" : "Saved", tone: "ok" });
            setSaveState("saved");
            // The stored note comes back as a note shown anew: its values count as new.
            if (wasDraft) saverRef.current?.schedule(snapshot());
          }
          callbacks.current.onSaved(saved, snap.draftToken, stillShown);
        },
        failed: (error) => {
          const text = `Save failed: ${String(error)}`;
          setStatusLine({ text, tone: "err" });
          setSaveState("error");
          toast.error(text);
        },
      }),
    [snapshot],
  );
  const saverRef = useRef<Saver | null>(saver);
  saverRef.current = saver;
  handleRef.current = { flush: () => saver.flush() };

  const change = useCallback(
    (next: Partial<{ title: string; body: string; tags: string[] }>) => {
      values.current = { ...values.current, ...next };
      if (next.title !== undefined) setTitle(next.title);
      if (next.body !== undefined) setBody(next.body);
      if (next.tags !== undefined) setTags(next.tags);
      saver.schedule(snapshot());
    },
    [saver, snapshot],
  );

  // Showing a note, or a revision of the shown note from outside.
  const lastNote = useRef<EditorNote | null>(null);
  useEffect(() => {
    const previous = lastNote.current;
    lastNote.current = note;
    const sameDraft = note.id === "" && draftToken === shown.current.token;
    if (previous !== null && (note.id === shown.current.id && (note.id !== "" || sameDraft))) {
      if (note.id !== "" && !ownSaves.current.has(`${note.id}@${note.rev}`) && note.rev !== rev) {
        values.current = { ...values.current, body: note.body, tags: note.tags };
        setBody(note.body);
        setTags(note.tags);
        setRev(note.rev);
        refillRich();
        saver.schedule(snapshot());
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
    setTagInput("");
    setCurrentId(note.id);
    setStoredTitle(note.title);
    setRev(note.rev);
    setDeleteArmed(false);
    refillRich(true);
    saver.schedule(snapshot());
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

  // Attachment addresses for the references in the body.
  useEffect(() => {
    const missing = attachmentIds(body).filter((id) => !attachmentLinks.has(id));
    if (missing.length === 0) return;
    let live = true;
    void (async () => {
      const found = new Map<string, string>();
      for (const id of missing) {
        try {
          const address = await attachmentAddress(id);
          if (!live) return;
          found.set(id, address);
        } catch {
          // asked again after the next change
        }
      }
      if (live && found.size > 0) {
        const next = new Map([...linksRef.current, ...found]);
        linksRef.current = next;
        setAttachmentLinks(next);
        refillRich();
      }
    })();
    return () => {
      live = false;
    };
  }, [body, attachmentLinks]);

  const words = useMemo(() => wordCount(body), [body]);
  const previewBody = usePreviewBody(body, shown.current.token);
  useEffect(() => {
    callbacks.current.onStatus({
      saveState,
      wordCount: words,
      proofState: "none",
      caret: editMode === "markdown" ? caret : null,
      readingMinutes: words === 0 ? null : Math.max(1, Math.round(words / 220)),
    });
  }, [saveState, words, caret, editMode]);

  const titleToId = useMemo(() => {
    const map = new Map<string, string>();
    for (const entry of allNotes) map.set(entry.title, entry.id);
    return map;
  }, [allNotes]);

  const saveNow = useCallback(() => void saver.saveNow(snapshot(), false), [saver, snapshot]);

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
    [refillRich, change],
  );

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return;
      const key = event.key.toLowerCase();
      if (key === "s") {
        event.preventDefault();
        saveNow();
      } else if (key === "e") {
        event.preventDefault();
        chooseMode(modeRef.current === "markdown" ? "richtext" : "markdown");
      } else if (key === "p" && editMode === "markdown") {
        event.preventDefault();
        chooseView(viewMode === "preview" ? "edit" : "preview");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [saveNow, chooseView, chooseMode, editMode, viewMode]);

  // Tags.
  const addTag = () => {
    const tag = cleanTag(tagInput);
    setTagInput("");
    if (tag === "" || values.current.tags.includes(tag)) return;
    change({ tags: [...values.current.tags, tag] });
  };
  const onTagKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" || event.key === ",") {
      event.preventDefault();
      addTag();
    } else if (event.key === "Backspace" && tagInput === "" && values.current.tags.length > 0) {
      change({ tags: values.current.tags.slice(0, -1) });
    }
  };

  // Attachments.
  const attach = async (files: File[]) => {
    if (shown.current.id === "") {
      const token = shown.current.token;
      await saver.saveNow(snapshot(), true);
      const id = (await saver.knownId(token)) ?? "";
      if (id === "" || shown.current.token !== token) return;
    }
    const noteId = shown.current.id;
    let failed = false;
    let attached = 0;
    for (const file of files) {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const saved = (await api.saveAttachment({
          noteId,
          filename: file.name,
          mime: file.type || "application/octet-stream",
          dataB64: bytesToBase64(bytes),
        })) as { id: string; mime?: string };
        if (shown.current.id !== noteId) return;
        const mime = saved.mime ?? file.type;
        attached++;
        if (modeRef.current === "richtext" && mime.startsWith("image/")) {
          const src = rememberAttachment(saved.id, bytes, mime);
          if (richEditor.current?.insertImage({ src, alt: file.name, attachmentId: saved.id })) continue;
        }
        change({ body: `${values.current.body}\n${attachmentReference(file.name, saved.id, mime)}\n` });
        refillRich();
      } catch (error) {
        failed = true;
        setStatusLine({ text: `Attach failed: ${String(error)}`, tone: "err" });
      }
    }
    if (!failed && attached > 0) {
      setStatusLine({ text: `Attached ${attached} file${attached === 1 ? "" : "s"}`, tone: "ok" });
    }
  };
  const onPaste = (event: ClipboardEvent) => {
    const files = [...event.clipboardData.items].filter((item) => item.kind === "file").map((item) => item.getAsFile());
    const present = files.filter((file): file is File => file !== null);
    if (present.length === 0) return;
    event.preventDefault();
    void attach(present);
  };
  const onDragOver = (event: DragEvent) => {
    if ([...event.dataTransfer.types].includes("Files")) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    }
  };
  const onDrop = (event: DragEvent) => {
    const files = [...event.dataTransfer.files];
    // The rich editor takes drops on its text itself, at the place dropped.
    if (files.length === 0 || event.defaultPrevented) return;
    event.preventDefault();
    void attach(files);
  };

  // Delete with a second click, then undo from the toast.
  useEffect(() => {
    if (!deleteArmed) return;
    const timer = setTimeout(() => setDeleteArmed(false), DELETE_ARM_MS);
    return () => clearTimeout(timer);
  }, [deleteArmed]);
  const onDelete = async () => {
    if (!deleteArmed) {
      setDeleteArmed(true);
      return;
    }
    const id = currentId;
    try {
      await api.deleteNote(id);
    } catch (error) {
      const text = `Delete failed: ${String(error)}`;
      setStatusLine({ text, tone: "err" });
      toast.error(text);
      return;
    }
    setStatusLine({ text: "Deleted", tone: "ok" });
    setDeleteArmed(false);
    toast.successWithUndo("Note moved to trash", () =>
      api.restoreNote(id).then(
        () => toast.success("Note restored"),
        (error: unknown) => toast.error(`Restore failed: ${String(error)}`),
      ),
    );
    onDeleted();
  };

  const onExport = async () => {
    try {
      const path = await api.exportNoteMarkdown(currentId, storedTitle);
      if (path === null) return;
      setStatusLine({ text: `Exported to ${path}`, tone: "ok" });
      toast.success(`Exported to ${path}`);
    } catch (error) {
      const text = `Export failed: ${String(error)}`;
      setStatusLine({ text, tone: "err" });
      toast.error(text);
    }
  };

  const setTextSize = (px: number) => {
    const size = clampEditorFontSize(px);
    document.documentElement.style.setProperty("--editor-font-size", `${size}px`);
    writeRaw(KEYS.editorFontSize, String(size));
  };
  const appliedSize = () => {
    const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--editor-font-size"));
    return Number.isFinite(value) ? value : EDITOR_FONT_SIZE.initial;
  };

  const trackCaret = () => {
    const area = textarea.current;
    if (!area) return;
    const before = area.value.slice(0, area.selectionStart);
    const lines = before.split("\n");
    setCaret({ line: lines.length, col: lines[lines.length - 1]!.length + 1 });
  };

  const hasId = currentId !== "";

  return (
    <div className="note-editor" onDragOver={onDragOver} onDrop={onDrop}>
      <input
        className="title-input"
        placeholder="Untitled"
        value={title}
        onChange={(event) => change({ title: event.target.value })}
      />
      <div className="tag-bar">
        {tags.map((tag) => (
          <span key={tag} className="tag-chip">
            #{tag}
            <button
              type="button"
              className="tag-remove"
              aria-label={`Remove ${tag}`}
              onClick={() => change({ tags: values.current.tags.filter((t) => t !== tag) })}
            >
              ×
            </button>
          </span>
        ))}
        <input
          className="tag-input"
          placeholder="add tag…"
          value={tagInput}
          onChange={(event) => setTagInput(event.target.value)}
          onKeyDown={onTagKey}
          onBlur={addTag}
        />
      </div>
      <div className="editor-toolbar">
        <div className="seg-group" role="group" aria-label="Editing mode">
          <button type="button" className={`seg-btn${editMode === "markdown" ? " active" : ""}`} onClick={() => chooseMode("markdown")}>
            MD
          </button>
          <button type="button" className={`seg-btn${editMode === "richtext" ? " active" : ""}`} onClick={() => chooseMode("richtext")}>
            Rich
          </button>
        </div>
        {editMode === "markdown" && (
          <div className="seg-group" role="group" aria-label="View">
            {(["edit", "split", "preview"] as const).map((mode) => (
              <button
                key={mode}
                type="button"
                className={`seg-btn${viewMode === mode ? " active" : ""}`}
                onClick={() => chooseView(mode)}
              >
                {mode === "edit" ? "Edit" : mode === "split" ? "Split" : "Preview"}
              </button>
            ))}
          </div>
        )}
        <div className="seg-group" role="group" title="Editor text size (⌘−/⌘+/⌘0)">
          <button type="button" className="seg-btn" aria-label="Smaller text" onClick={() => setTextSize(appliedSize() - 1)}>
            A−
          </button>
          <button type="button" className="seg-btn" aria-label="Reset text size" onClick={() => setTextSize(EDITOR_FONT_SIZE.initial)}>
            Aa
          </button>
          <button type="button" className="seg-btn" aria-label="Bigger text" onClick={() => setTextSize(appliedSize() + 1)}>
            A+
          </button>
        </div>
        <div className="spacer" />
        <div className="editor-actions">
          <button type="button" className="editor-action-btn primary" onClick={saveNow}>
            Save (⌘S)
          </button>
          <button type="button" className="editor-action-btn" disabled={!hasId} onClick={() => void onExport()}>
            Export
          </button>
          <button
            type="button"
            className={`editor-action-btn delete-btn${deleteArmed ? " armed" : ""}`}
            disabled={!hasId}
            title={hasId ? "Click twice to delete" : "Save note first"}
            onClick={() => void onDelete()}
          >
            {deleteArmed ? "Click again to confirm" : "Delete"}
          </button>
        </div>
      </div>
      {editMode === "richtext" ? (
        <Suspense fallback={<div className="rich-loading">Loading editor…</div>}>
          <RichEditor
            content={richContent}
            onChange={(markdown) => change({ body: markdown })}
            onFiles={(files) => void attach(files)}
            handleRef={richEditor}
            onOpenTitle={(wanted) => {
              const id = titleToId.get(wanted);
              if (id) onOpenNote(id);
            }}
          />
        </Suspense>
      ) : (
      <div className={`md-pane view-${viewMode}`}>
        {viewMode !== "preview" && (
          <textarea
            ref={textarea}
            className="md-textarea"
            spellCheck={false}
            placeholder="Start writing… markdown + [[Wikilinks]] supported. Type / for commands"
            value={body}
            onChange={(event) => {
              change({ body: event.target.value });
              trackCaret();
            }}
            onSelect={trackCaret}
            onPaste={onPaste}
          />
        )}
        {viewMode !== "edit" && (
          <MarkdownPreview body={previewBody} attachmentLinks={attachmentLinks} titleToId={titleToId} onOpenNote={onOpenNote} />
        )}
      </div>
      )}
      <div className="editor-footer">
        <span className={status ? `status ${status.tone}` : ""}>{status ? status.text : "\u00a0"}</span>
        <span>
          {words} words · {body.length} chars{rev > 0 ? ` · rev ${rev}` : ""}
        </span>
      </div>
    </div>
  );
}
