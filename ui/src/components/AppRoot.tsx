import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { api } from "../api";
import { host } from "../host/host";
import type { NoteFull, NoteSummary } from "../records";
import { titleText } from "../state/frame";
import { matchShortcut, type ShortcutAction } from "../state/shortcuts";
import {
  clampEditorFontSize,
  EDITOR_FONT_SIZE,
  KEYS,
  readActiveTabKey,
  readEditorFontSize,
  readNotelistWidth,
  readShowSidebar,
  readShowStatusbar,
  readStoredTabs,
  readTypewriter,
  writeActiveTabKey,
  writeFlag,
  writeRaw,
  writeStoredTabs,
} from "../state/storage";
import {
  activeTab,
  addDraftTab,
  closeTab,
  closeTabsOfNotes,
  draftKey,
  fillTitles,
  moveTab,
  noteSaved as tabNoteSaved,
  openNoteTab,
  popRecentlyClosed,
  restoreTabs,
  UNTITLED,
  type TabsState,
} from "../state/tabs";
import { applyStoredSettings } from "../state/theme";
import { Breadcrumbs } from "./Breadcrumbs";
import { NotelistResizer, SidebarResizer } from "./ColumnResizer";
import { EmptyState } from "./EmptyState";
import { NoteEditor, type EditorHandle } from "./NoteEditor";
import { NoteList } from "./NoteList";
import { Sidebar } from "./Sidebar";
import { createValueStore } from "../state/valueStore";
import { IDLE_EDITOR_STATUS, StatusBar, type EditorStatus } from "./StatusBar";
import { TabBar } from "./TabBar";
import { TitleBar, type PaneToggle } from "./TitleBar";
import { ToastStack } from "./ToastStack";
import { UnlockGate } from "./UnlockGate";

export type NoteScope = { kind: "all" } | { kind: "folder"; id: string } | { kind: "tag"; tag: string };

/** The note shown: a stored note, or a draft with an empty id. */
type CurrentNote = Pick<NoteFull, "id" | "title" | "body" | "rev" | "folder_id" | "tags">;

function draftFor(scope: NoteScope): CurrentNote {
  return {
    id: "",
    title: "",
    body: "",
    rev: 0,
    folder_id: scope.kind === "folder" ? scope.id : null,
    tags: scope.kind === "tag" ? [scope.tag] : [],
  };
}

function applyEditorFontSize(px: number) {
  document.documentElement.style.setProperty("--editor-font-size", `${px}px`);
}

function appliedEditorFontSize(): number {
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--editor-font-size"));
  return Number.isFinite(value) ? value : EDITOR_FONT_SIZE.initial;
}

// The automatic quick unlock runs once per start of the page, not once per mount.
let startAttempted = false;

export function AppRoot() {
  const [unlocked, setUnlocked] = useState(false);
  const [scope, setScope] = useState<NoteScope>({ kind: "all" });
  const [current, setCurrent] = useState<CurrentNote | null>(null);
  const [refresh, setRefresh] = useState(0);
  const [tabs, setTabs] = useState<TabsState>(() => restoreTabs(readStoredTabs(), readActiveTabKey()));
  const [vaultName, setVaultName] = useState<string | null>(null);
  const [showStatusbar, setShowStatusbar] = useState(readShowStatusbar);
  const [focusMode, setFocusMode] = useState(false);
  const [typewriter, setTypewriter] = useState(readTypewriter);
  // Every keystroke reports a status; only the status bar should render for it.
  const [editorStatus] = useState(() => createValueStore<EditorStatus>(IDLE_EDITOR_STATUS));
  const [showSidebar, setShowSidebar] = useState(readShowSidebar);
  const [showNotelist, setShowNotelist] = useState(false);
  const [allNotes, setAllNotes] = useState<NoteSummary[]>([]);
  const editorHandle = useRef<EditorHandle | null>(null);
  const searchField = useRef<HTMLInputElement | null>(null);
  const [notelistWidth, setNotelistWidth] = useState(readNotelistWidth);

  const unlockedRef = useRef(unlocked);
  unlockedRef.current = unlocked;
  const currentIdRef = useRef<string | null>(null);
  currentIdRef.current = current?.id ?? null;
  const loadSeq = useRef(0);

  const bumpRefresh = useCallback(() => setRefresh((n) => n + 1), []);

  // Start: settings, stored sizes, the one automatic quick unlock.
  useEffect(() => {
    applyStoredSettings();
    const fontSize = readEditorFontSize();
    if (fontSize !== null) applyEditorFontSize(fontSize);
    if (startAttempted) return;
    startAttempted = true;
    void (async () => {
      let vaults;
      try {
        vaults = await api.vaultsList();
      } catch {
        return;
      }
      for (const vault of vaults) {
        // The user may have unlocked through the gate meanwhile; opening another
        // vault under them would switch vaults behind their back.
        if (unlockedRef.current) return;
        try {
          if (!(await api.quickUnlockAvailable(vault.id))) continue;
          if (unlockedRef.current) return;
          await api.quickUnlock(vault.id);
          setUnlocked(true);
          return;
        } catch {
          // on to the next vault
        }
      }
    })();
  }, []);

  useEffect(() => writeFlag(KEYS.showStatusbar, showStatusbar), [showStatusbar]);
  useEffect(() => writeFlag(KEYS.showSidebar, showSidebar), [showSidebar]);
  useEffect(() => writeFlag(KEYS.typewriter, typewriter), [typewriter]);
  useEffect(() => {
    writeStoredTabs(tabs.tabs);
    writeActiveTabKey(tabs.activeKey);
  }, [tabs.tabs, tabs.activeKey]);

  // All notes, and the titles of restored tabs.
  useEffect(() => {
    if (!unlocked) return;
    let live = true;
    api
      .listNotes()
      .then((notes) => {
        if (!live) return;
        const list = Array.isArray(notes) ? notes : [];
        setAllNotes(list);
        setTabs((state) => {
          const filled = fillTitles(state.tabs, list);
          return filled === state.tabs ? state : { ...state, tabs: filled };
        });
      })
      .catch(() => {
        if (live) setAllNotes([]);
      });
    return () => {
      live = false;
    };
  }, [unlocked, refresh]);

  // The vault's name while unlocked.
  useEffect(() => {
    if (!unlocked) {
      setVaultName(null);
      return;
    }
    let live = true;
    void (async () => {
      try {
        const id = await api.vaultsCurrent();
        if (id === null) return;
        const entry = (await api.vaultsList()).find((vault) => vault.id === id);
        if (live && entry) setVaultName(entry.name);
      } catch {
        // no name shown
      }
    })();
    return () => {
      live = false;
    };
  }, [unlocked]);

  const showNote = useCallback((id: string) => {
    const seq = ++loadSeq.current;
    api
      .loadNote(id)
      .then((note) => {
        if (seq === loadSeq.current && unlockedRef.current) setCurrent(note);
      })
      .catch(() => undefined);
  }, []);

  // The active tab decides the note shown.
  const active = activeTab(tabs);
  const activeId = active?.id ?? null;
  const activeKey = tabs.activeKey;
  useEffect(() => {
    if (!unlocked) return;
    if (activeKey === null) {
      loadSeq.current++;
      setCurrent(null);
    } else if (activeId === "") {
      // A draft keeps no note of its own: it gets a fresh one for the scope.
      setCurrent((note) => (note && note.id === "" ? note : draftFor(scope)));
    } else if (activeId !== null && currentIdRef.current !== activeId) {
      showNote(activeId);
    }
    // The scope only seeds a new draft; changing it must not replace the note.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unlocked, activeKey, activeId, showNote]);

  // A refresh reloads the stored note shown. It takes no part in the order of
  // opening notes: a note being opened meanwhile must not give way to the one it replaces.
  const currentId = current?.id ?? "";
  useEffect(() => {
    if (!unlocked || refresh === 0 || currentId === "") return;
    api
      .loadNote(currentId)
      .then((note) => {
        if (unlockedRef.current) setCurrent((shown) => (shown?.id === note.id ? note : shown));
      })
      .catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [refresh]);

  const newNote = useCallback(() => {
    setTabs((state) => addDraftTab(state, draftKey(Date.now())));
    setCurrent(draftFor(scope));
  }, [scope]);

  const openNote = useCallback(
    (id: string) => {
      if (tabs.tabs.some((tab) => tab.id === id)) {
        setTabs((state) => openNoteTab(state, id, ""));
        return;
      }
      const seq = ++loadSeq.current;
      api
        .loadNote(id)
        .then((note) => {
          if (seq !== loadSeq.current) return;
          setTabs((state) => openNoteTab(state, note.id, note.title || UNTITLED));
          setCurrent(note);
        })
        .catch(() => undefined);
    },
    [tabs.tabs],
  );

  const dailyNote = useCallback(() => {
    api
      .getOrCreateDailyNote()
      .then((note) => {
        const known = tabs.tabs.some((tab) => tab.id === note.id);
        loadSeq.current++;
        setTabs((state) => openNoteTab(state, note.id, note.title || "Today"));
        setCurrent(note);
        if (!known) bumpRefresh();
      })
      .catch((error: unknown) => console.error("daily note failed", error));
  }, [tabs.tabs, bumpRefresh]);

  const noteSaved = useCallback(
    (note: NoteFull, draftToken: string, stillShown: boolean) => {
      if (stillShown) {
        // Only the note or draft still shown takes the stored note; a load of
        // another note already under way (a tab reopened, say) goes on.
        setCurrent((shown) => (shown && (shown.id === note.id || shown.id === "") ? note : shown));
        setTabs((state) => tabNoteSaved(state, note.id, note.title));
      } else {
        // A flushed save of a draft the user has left: its tab takes the stored note.
        setTabs((state) => ({
          ...state,
          tabs: state.tabs.map((tab) => (tab.key === draftToken && tab.id === "" ? { key: note.id, id: note.id, title: note.title || UNTITLED } : tab)),
        }));
      }
      bumpRefresh();
    },
    [bumpRefresh],
  );

  const noteDeleted = useCallback(() => {
    setTabs((state) => (state.activeKey === null ? state : closeTab(state, state.activeKey)));
    bumpRefresh();
  }, [bumpRefresh]);

  const notesDeleted = useCallback(
    (ids: string[]) => {
      setTabs((state) => closeTabsOfNotes(state, ids));
      bumpRefresh();
    },
    [bumpRefresh],
  );

  const closeTabByKey = useCallback((key: string) => setTabs((state) => closeTab(state, key)), []);

  const reopenClosedTab = useCallback(() => {
    const { state, id } = popRecentlyClosed(tabs);
    if (id === null) return;
    setTabs(state);
    openNote(id);
  }, [tabs, openNote]);

  const setEditorFontSize = useCallback((px: number) => {
    const size = clampEditorFontSize(px);
    applyEditorFontSize(size);
    writeRaw(KEYS.editorFontSize, String(size));
  }, []);

  const lock = useCallback(async () => {
    // What was typed in the last 800 ms is saved before the vault closes.
    await editorHandle.current?.flush().catch(() => undefined);
    try {
      await api.lockVault();
    } catch {
      return;
    }
    loadSeq.current++;
    setUnlocked(false);
    setCurrent(null);
  }, []);

  const sidebarLock = useCallback(async () => {
    await lock();
    setTabs((state) => ({ ...state, tabs: [], activeKey: null }));
  }, [lock]);

  // Core events: acted on only while unlocked.
  const handlers = useRef({ newNote, lock });
  handlers.current = { newNote, lock };
  useEffect(() => {
    const offs = [
      host().listen("tray:new-note", () => {
        if (unlockedRef.current) handlers.current.newNote();
      }),
      host().listen("tray:lock", () => {
        if (unlockedRef.current) void handlers.current.lock();
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  // Global chords, while unlocked.
  useEffect(() => {
    if (!unlocked) return;
    const act = (action: ShortcutAction): boolean => {
      switch (action.kind) {
        case "new-note":
        case "new-tab":
          newNote();
          return true;
        case "toggle-statusbar":
          setShowStatusbar((on) => !on);
          return true;
        case "text-bigger":
          setEditorFontSize(appliedEditorFontSize() + 1);
          return true;
        case "text-smaller":
          setEditorFontSize(appliedEditorFontSize() - 1);
          return true;
        case "text-reset":
          setEditorFontSize(EDITOR_FONT_SIZE.initial);
          return true;
        case "reopen-tab":
          reopenClosedTab();
          return true;
        case "daily-note":
          dailyNote();
          return true;
        case "toggle-typewriter":
          setTypewriter((on) => !on);
          return true;
        case "close-tab":
          if (tabs.activeKey !== null) closeTabByKey(tabs.activeKey);
          return true;
        case "tab": {
          const tab = tabs.tabs[action.index];
          if (!tab) return false;
          setTabs((state) => ({ ...state, activeKey: tab.key }));
          return true;
        }
        case "toggle-sidebar":
          setShowSidebar((on) => !on);
          return true;
        case "toggle-notelist":
          setShowNotelist((on) => !on);
          return true;
        case "focus-search":
          if (!searchField.current) return false;
          searchField.current.focus();
          return true;
        case "toggle-focus":
          setFocusMode((on) => !on);
          return true;
        default:
          // Chords of screens that are not part of the page leave the key alone.
          return false;
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const action = matchShortcut(event);
      if (action && act(action)) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [unlocked, tabs, newNote, reopenClosedTab, dailyNote, closeTabByKey, setEditorFontSize]);

  const panes: PaneToggle[] = [
    {
      label: "sidebar",
      accessibleName: "Toggle sidebar",
      chord: "⌥⌘1",
      shown: showSidebar,
      onToggle: () => setShowSidebar((on) => !on),
      icon: <PaneIcon kind="sidebar" />,
    },
    {
      label: "note list",
      accessibleName: "Toggle note list",
      chord: "⌥⌘2",
      shown: showNotelist,
      onToggle: () => setShowNotelist((on) => !on),
      icon: <PaneIcon kind="notelist" />,
    },
  ];

  if (!unlocked) return <UnlockGate onUnlocked={() => setUnlocked(true)} />;

  const layoutClass = ["layout", showSidebar ? "" : "no-sidebar", showNotelist ? "" : "no-notelist", focusMode ? "focus-mode" : ""].filter(Boolean).join(" ");
  const layoutStyle = notelistWidth !== null ? ({ "--notelist-w": `${notelistWidth}px` } as CSSProperties) : undefined;

  return (
    <div className={layoutClass} style={layoutStyle}>
      <TitleBar
        title={titleText(current?.title, vaultName)}
        panes={panes}
        focusMode={focusMode}
        typewriter={typewriter}
        onFocusMode={setFocusMode}
        onTypewriter={setTypewriter}
      />
      {showSidebar && (
        <Sidebar
          refresh={refresh}
          scope={scope}
          onScope={setScope}
          currentId={current?.id || null}
          compact={showNotelist}
          onOpenNote={openNote}
          onNewNote={newNote}
          onLock={() => void sidebarLock()}
          onNotesDeleted={notesDeleted}
          onRefresh={bumpRefresh}
          searchRef={searchField}
        />
      )}
      {showNotelist && (
        <NoteList scope={scope} refresh={refresh} currentId={current?.id || null} onOpenNote={openNote} onNewNote={newNote} />
      )}
      {showSidebar && <SidebarResizer />}
      {showNotelist && <NotelistResizer onStored={setNotelistWidth} />}
      <main className="content">
        <TabBar
          tabs={tabs.tabs}
          activeKey={tabs.activeKey}
          onActivate={(key) => setTabs((state) => ({ ...state, activeKey: key }))}
          onClose={closeTabByKey}
          onNew={newNote}
          onReorder={(from, to) => setTabs((state) => ({ ...state, tabs: moveTab(state.tabs, from, to) }))}
        />
        {current ? (
          <div className="editor-pane">
            <Breadcrumbs
              folderId={current.folder_id}
              title={current.title}
              refresh={refresh}
              onAllNotes={() => setScope({ kind: "all" })}
              onFolder={(id) => setScope({ kind: "folder", id })}
            />
            <NoteEditor
              note={current}
              draftToken={activeKey ?? ""}
              scopeFolderId={scope.kind === "folder" ? scope.id : null}
              allNotes={allNotes}
              onSaved={noteSaved}
              onDeleted={noteDeleted}
              onOpenNote={openNote}
              onStatus={editorStatus.set}
              handleRef={editorHandle}
            />
          </div>
        ) : (
          <EmptyState onNewNote={newNote} />
        )}
      </main>
      {showStatusbar && !focusMode && <StatusBar vaultName={vaultName} editorStatus={editorStatus} />}
      <ToastStack />
      {focusMode && (
        <button type="button" className="focus-exit" title="Exit focus mode (⌘.)" onClick={() => setFocusMode(false)}>
          ✕ Exit focus
        </button>
      )}
      {!showStatusbar && (
        <button
          type="button"
          className="statusbar-show"
          title="Show status bar (⌥⌘S)"
          aria-label="Show status bar"
          onClick={() => setShowStatusbar(true)}
        >
          ▲
        </button>
      )}
    </div>
  );
}

function PaneIcon({ kind }: { kind: "sidebar" | "notelist" }) {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="1.5" y="2.5" width="13" height="11" rx="2" fill="none" stroke="currentColor" />
      <path d={kind === "sidebar" ? "M6 2.5v11" : "M6 2.5v11M9 2.5v11"} stroke="currentColor" />
    </svg>
  );
}
