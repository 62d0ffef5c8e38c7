import { useCallback, useMemo, useRef, useState, type CSSProperties } from "react";
import { findAction, shownKeys } from "../state/actions";
import { createDialogs, type InspectorTab } from "../state/dialogs";
import { readyToLeave } from "../state/pendingSaves";
import { askToLeaveUnsaved } from "../state/leaveUnsaved";
import { titleText } from "../state/frame";
import type { PanesStore } from "../state/panes";
import { readNotelistWidth } from "../state/storage";
import { createValueStore, useValue } from "../state/valueStore";
import { EVERYTHING } from "../state/workspace";
import { Breadcrumbs } from "./Breadcrumbs";
import { NotelistResizer, SidebarResizer } from "./ColumnResizer";
import { Dialogs } from "./dialogs/Dialogs";
import { SettingsView } from "./dialogs/SettingsView";
import { EmptyState } from "./EmptyState";
import { GraphView } from "./GraphView";
import { Inspector } from "./inspector/Inspector";
import { NoteEditor, type EditorHandle } from "./NoteEditor";
import { NoteList } from "./NoteList";
import { PaneIcon } from "./PaneIcon";
import { Sidebar } from "./Sidebar";
import { IDLE_EDITOR_STATUS, StatusBar, type EditorStatus } from "./StatusBar";
import { TabBar } from "./TabBar";
import { TitleBar, type PaneToggle } from "./TitleBar";
import { ToastStack } from "./ToastStack";
import { useLayoutActions } from "./useLayoutActions";
import { useWorkspace } from "./WorkspaceContext";

/** The unlocked page: title bar, sidebar, note list, tabbed content and status bar. */
export function Layout({ panes }: { panes: PanesStore }) {
  const workspace = useWorkspace();
  const shown = useValue(panes);
  const current = useValue(workspace.current);
  const scope = useValue(workspace.scope);
  const tabs = useValue(workspace.tabs);
  const notes = useValue(workspace.notes);
  const graphShown = useValue(workspace.graphShown);
  const { vaultName } = useValue(workspace.session);
  // Every keystroke reports a status; only the status bar should render for it.
  const [editorStatus] = useState(() => createValueStore<EditorStatus>(IDLE_EDITOR_STATUS));
  const [notelistWidth, setNotelistWidth] = useState(readNotelistWidth);
  const editorHandle = useRef<EditorHandle | null>(null);
  const searchField = useRef<HTMLInputElement | null>(null);
  const [dialogs] = useState(createDialogs);
  const flags = useValue(dialogs.flags);
  const inspectorTab = useValue(dialogs.inspectorTab);
  const openInspectorOn = useCallback(
    (tab: InspectorTab) => {
      dialogs.inspectorTab.set(tab);
      panes.show("inspector", true);
    },
    [dialogs, panes],
  );

  const lock = useCallback(
    async (closeTabs: boolean) => {
      // Everything typed is stored before the vault closes; a note whose text could not be stored
      // keeps the vault open unless the user lets it go.
      if (!(await readyToLeave(askToLeaveUnsaved))) return;
      if ((await workspace.lock()) && closeTabs) workspace.closeAllTabs();
    },
    [workspace],
  );
  const actions = useLayoutActions({ workspace, panes, dialogs, searchField, lock });
  const lockKeepingTabs = useCallback(() => void lock(false), [lock]);
  const lockFromSidebar = useCallback(() => void lock(true), [lock]);
  // Stable, so that the sidebar does not draw again while only the editor changes.
  const sidebarOpeners = useMemo(
    () => ({
      templates: () => dialogs.open("templates"),
      palette: () => dialogs.open("palette"),
      sync: () => dialogs.open("sync"),
      identity: () => dialogs.open("identity"),
    }),
    [dialogs],
  );

  const paneToggles: PaneToggle[] = [
    {
      label: "sidebar",
      accessibleName: "Toggle sidebar",
      action: findAction(actions, "toggle-sidebar"),
      shown: shown.sidebar,
      icon: <PaneIcon kind="sidebar" />,
    },
    {
      label: "note list",
      accessibleName: "Toggle note list",
      action: findAction(actions, "toggle-notelist"),
      shown: shown.notelist,
      icon: <PaneIcon kind="notelist" />,
    },
    {
      label: "inspector",
      accessibleName: "Toggle inspector",
      action: findAction(actions, "inspector"),
      shown: shown.inspector,
      icon: <PaneIcon kind="inspector" />,
    },
  ];

  const layoutClass = ["layout", shown.sidebar ? "" : "no-sidebar", shown.notelist ? "" : "no-notelist", shown.inspector ? "has-inspector" : "", shown.focus ? "focus-mode" : ""]
    .filter(Boolean)
    .join(" ");
  const layoutStyle = notelistWidth !== null ? ({ "--notelist-w": `${notelistWidth}px` } as CSSProperties) : undefined;
  const currentId = current?.id || null;

  return (
    <div className={layoutClass} style={layoutStyle}>
      <TitleBar
        title={titleText(current?.title, vaultName)}
        panes={paneToggles}
        focusMode={shown.focus}
        typewriter={shown.typewriter}
        modeActions={{ focus: findAction(actions, "focus-mode"), typewriter: findAction(actions, "typewriter-mode") }}
        onDefault={() => {
          panes.show("focus", false);
          panes.show("typewriter", false);
        }}
      />
      {shown.sidebar && (
        <Sidebar
          currentId={currentId}
          compact={shown.notelist}
          onLock={lockFromSidebar}
          onTemplates={sidebarOpeners.templates}
          onPalette={sidebarOpeners.palette}
          onSync={sidebarOpeners.sync}
          onIdentity={sidebarOpeners.identity}
          searchRef={searchField}
        />
      )}
      {shown.notelist && <NoteList currentId={currentId} />}
      {shown.sidebar && <SidebarResizer />}
      {shown.notelist && <NotelistResizer onStored={setNotelistWidth} />}
      <main className="content">
        <TabBar
          tabs={tabs.tabs}
          activeKey={tabs.activeKey}
          onActivate={workspace.activateTab}
          onClose={workspace.closeTab}
          onNew={workspace.newNote}
          onReorder={workspace.moveTab}
        />
        {flags.settings ? (
          <SettingsView onClose={() => dialogs.close("settings")} />
        ) : graphShown ? (
          <GraphView onClose={() => workspace.showGraph(false)} onOpenNote={workspace.openNote} />
        ) : current ? (
          <div className="editor-pane">
            <Breadcrumbs
              folderId={current.folder_id}
              title={current.title}
              onAllNotes={() => workspace.setScope({ kind: "all" })}
              onFolder={(id) => workspace.setScope({ kind: "folder", id })}
            />
            <NoteEditor
              note={current}
              draftToken={tabs.activeKey ?? ""}
              scopeFolderId={scope.kind === "folder" ? scope.id : null}
              allNotes={notes}
              typewriter={shown.typewriter}
              onSaved={workspace.noteSaved}
              onDeleted={workspace.noteDeleted}
              onOpenNote={workspace.openNote}
              onStatus={editorStatus.set}
              handleRef={editorHandle}
            />
          </div>
        ) : (
          <EmptyState onNewNote={workspace.newNote} onGraph={() => workspace.showGraph(true)} />
        )}
      </main>
      {shown.inspector && !shown.focus && (
        <Inspector
          note={current}
          tab={inspectorTab}
          onTab={dialogs.inspectorTab.set}
          onClose={() => panes.show("inspector", false)}
          onOpenNote={workspace.openNote}
          onOpenIdentityDialog={() => dialogs.open("identity")}
          onOpenSyncDialog={() => dialogs.open("sync")}
          onPulled={() => void workspace.changed(EVERYTHING)}
        />
      )}
      {shown.statusbar && !shown.focus && (
        <StatusBar
          vaultName={vaultName}
          editorStatus={editorStatus}
          onPalette={() => dialogs.open("palette")}
          onIdentity={() => openInspectorOn("identity")}
          onSync={() => openInspectorOn("sync")}
        />
      )}
      <Dialogs dialogs={dialogs} actions={actions} shown={shown} lockKeepingTabs={lockKeepingTabs} />
      <ToastStack />
      {shown.focus && (
        <button type="button" className="focus-exit" title={`Exit focus mode (${shownKeys("focus-mode")})`} onClick={() => panes.show("focus", false)}>
          ✕ Exit focus
        </button>
      )}
      {!shown.statusbar && (
        <button
          type="button"
          className="statusbar-show"
          title={`Show status bar (${shownKeys("toggle-statusbar")})`}
          aria-label="Show status bar"
          onClick={() => panes.show("statusbar", true)}
        >
          ▲
        </button>
      )}
    </div>
  );
}
