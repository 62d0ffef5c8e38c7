import { useEffect, useMemo } from "react";
import { host } from "../host/host";
import { reportBackgroundSyncFailures } from "../state/backgroundSyncReports";
import { actionForKey, bindActions, runAction, type Action, type TabActionId } from "../state/actions";
import { editorTextBigger, editorTextReset, editorTextSmaller } from "../state/editorFontSize";
import type { DialogsStore } from "../state/dialogs";
import type { PanesStore } from "../state/panes";
import type { Workspace } from "../state/workspace";
import { afterLeavingNote } from "../state/pendingSaves";
import { askToLeaveUnsaved } from "../state/leaveUnsaved";

interface Targets {
  workspace: Workspace;
  panes: PanesStore;
  dialogs: DialogsStore;
  searchField: { current: HTMLInputElement | null };
  /** Locks the vault after the editor's pending save. */
  lock: (closeTabs: boolean) => Promise<void>;
}

function tabRunners(workspace: Workspace): Record<TabActionId, () => boolean | void> {
  const runners = {} as Record<TabActionId, () => boolean | void>;
  for (let position = 1; position <= 9; position++) {
    runners[`tab-${position}` as TabActionId] = () => {
      const tab = workspace.tabs.get().tabs[position - 1];
      if (!tab) return false;
      workspace.activateTab(tab.key);
    };
  }
  return runners;
}

/**
 * The unlocked layout's actions, and the two ways in that the layout wires
 * itself: the window's key chords and the tray's events.
 */
export function useLayoutActions({ workspace, panes, dialogs, searchField, lock }: Targets): Action[] {
  const actions = useMemo(
    () =>
      bindActions({
        "new-note": workspace.newNote,
        "new-tab": workspace.newNote,
        "focus-search": () => {
          if (!searchField.current) return false;
          searchField.current.focus();
        },
        palette: () => dialogs.open("palette"),
        "cheat-sheet": () => dialogs.toggle("cheatSheet"),
        inspector: () => panes.toggle("inspector"),
        templates: () => dialogs.open("templates"),
        settings: () => {
          if (dialogs.flags.get().settings) dialogs.close("settings");
          else afterLeavingNote(() => dialogs.open("settings"), askToLeaveUnsaved);
        },
        "toggle-sidebar": () => panes.toggle("sidebar"),
        "toggle-notelist": () => panes.toggle("notelist"),
        "toggle-statusbar": () => panes.toggle("statusbar"),
        "zoom-in": editorTextBigger,
        "zoom-out": editorTextSmaller,
        "zoom-reset": editorTextReset,
        "reopen-tab": workspace.reopenClosedTab,
        "daily-note": workspace.dailyNote,
        "typewriter-mode": () => panes.toggle("typewriter"),
        "close-tab": () => {
          const key = workspace.tabs.get().activeKey;
          if (key !== null) workspace.closeTab(key);
        },
        ...tabRunners(workspace),
        "focus-mode": () => panes.toggle("focus"),
        graph: () => workspace.showGraph(true),
        lock: () => void lock(false),
      }),
    [workspace, panes, dialogs, searchField, lock],
  );

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = actionForKey(actions, event);
      if (action && action.run() !== false) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    const offs = [
      host().listen("tray:new-note", () => runAction(actions, "new-note")),
      host().listen("tray:lock", () => runAction(actions, "lock")),
      host().listen("shortcut:quick-capture", () => dialogs.open("quickCapture")),
      // A background import or pull may have changed the note shown: the editor takes it, or
      // keeps what the user typed and merges on its next save.
      host().listen("auto-sync:watch", () => void workspace.changed(["current"])),
      host().listen("auto-sync:cloud", () => void workspace.changed(["current"])),
      reportBackgroundSyncFailures(),
    ];
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      offs.forEach((off) => off());
    };
  }, [actions, dialogs, workspace]);

  return actions;
}
