// The unlocked page's shared state: the session, the scope, the tabs, the note
// shown and the vault's lists. Screens read its stores; the commands that change
// the vault tell it what changed, and each list is then fetched once for all readers.
import type { Api } from "../api";
import { errorText } from "../host/request";
import type { FolderOut, NoteFull, NoteSummary, TagOut } from "../records";
import { coalesce, type Coalesced } from "./coalesce";
import { sameList } from "./sameList";
import type { NoteTemplate } from "./templates";
import { draftFor, type CurrentNote, type NoteScope } from "./scope";
import { readActiveTabKey, readStoredTabs, readTabsVault, writeActiveTabKey, writeStoredTabs, writeTabsVault } from "./storage";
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
} from "./tabs";
import { toast } from "./toasts";
import { askToLeaveUnsaved } from "./leaveUnsaved";
import { afterLeavingNote } from "./pendingSaves";
import { createValueStore, type ValueStore } from "./valueStore";

export interface Session {
  unlocked: boolean;
  vaultName: string | null;
}

/** What a change touched: one of the lists, or the stored note shown. */
export type Change = "notes" | "folders" | "tags" | "current";
export const EVERYTHING: readonly Change[] = ["notes", "folders", "tags", "current"];
/** A save reloads the note itself; the lists follow it. */
export const AFTER_SAVE: readonly Change[] = ["notes", "folders", "tags"];

export type WorkspaceApi = Pick<
  Api,
  "listNotes" | "listFolders" | "listTags" | "loadNote" | "lockVault" | "vaultsCurrent" | "vaultsList" | "getOrCreateDailyNote"
>;

export interface Workspace {
  session: ValueStore<Session>;
  scope: ValueStore<NoteScope>;
  tabs: ValueStore<TabsState>;
  current: ValueStore<CurrentNote | null>;
  /** Every note of the vault, as "list_notes" without a folder orders them. */
  notes: ValueStore<readonly NoteSummary[]>;
  /** False until the first list of notes of this session has arrived. */
  notesLoaded: ValueStore<boolean>;
  /**
   * The first notes of the session's first list when it is long, drawn while the rest still
   * arrives; null before they come and once the whole list is in `notes`.
   */
  notesArriving: ValueStore<readonly NoteSummary[] | null>;
  folders: ValueStore<readonly FolderOut[]>;
  tags: ValueStore<readonly TagOut[]>;
  /** Whether the graph fills the content area. */
  graphShown: ValueStore<boolean>;

  /** The vault `vaultId` was opened; tabs opened in another vault give way. */
  unlocked(vaultId: string): void;
  /** Locks the vault; false when the core refused and the page stays unlocked. */
  lock(): Promise<boolean>;
  changed(what: readonly Change[]): Promise<void>;
  /**
   * A screen that shows these lists has appeared: they are fetched unless a
   * fetch is already under way, so what changed outside the page shows up too.
   */
  freshen(what: readonly Change[]): Promise<void>;

  setScope(scope: NoteScope): void;
  newNote(): void;
  /** A draft that starts with the template's body and tags. */
  newFromTemplate(template: Pick<NoteTemplate, "name" | "body" | "tags">): void;
  /** Opens the note and closes the graph. */
  openNote(id: string): void;
  showGraph(shown: boolean): void;
  dailyNote(): void;
  noteSaved(note: NoteFull, draftToken: string, stillShown: boolean): void;
  /** The active tab's note went to the trash. */
  noteDeleted(): void;
  notesDeleted(ids: readonly string[]): void;
  activateTab(key: string): void;
  closeTab(key: string): void;
  closeAllTabs(): void;
  moveTab(from: number, to: number): void;
  reopenClosedTab(): void;
}

/** Shows what a fetch brought. */
type Show = () => void;

export const openFailureText = (error: string) => `Could not open the note: ${error}`;
export const listFailureText = (what: string, error: string) => `Could not load the ${what}: ${error}`;

/**
 * `tell` shows a failure the user has to know of: a note that did not open, a list not read.
 * `leaveNote` runs what takes the shown note away once its text is stored or let go.
 */
export function createWorkspace(
  api: WorkspaceApi,
  now: () => number = Date.now,
  tell: (text: string) => void = toast.error,
  leaveNote: (go: () => void) => void = (go) => afterLeavingNote(go, askToLeaveUnsaved),
): Workspace {
  const session = createValueStore<Session>({ unlocked: false, vaultName: null });
  const scope = createValueStore<NoteScope>({ kind: "all" });
  const tabs = createValueStore<TabsState>(restoreTabs(readStoredTabs(), readActiveTabKey()));
  const current = createValueStore<CurrentNote | null>(null);
  const notes = createValueStore<readonly NoteSummary[]>([]);
  const notesLoaded = createValueStore(false);
  const notesArriving = createValueStore<readonly NoteSummary[] | null>(null);
  const folders = createValueStore<readonly FolderOut[]>([]);
  const tags = createValueStore<readonly TagOut[]>([]);
  const graphShown = createValueStore(false);

  // Each unlock starts a new session; replies that belong to an earlier one are dropped.
  let sessionNumber = 0;
  // Each note opened replaces the one asked for before; only the last one asked for is shown.
  let loadNumber = 0;
  const isUnlocked = () => session.get().unlocked;

  /**
   * A fetch of one list or of the note shown. Each resolves with what shows its reply, so that
   * lists asked for together are shown together, in one drawing; a reply shown after a later one
   * of its kind, or after the session it belongs to ended, shows nothing.
   */
  function fetchOf<T>(fetch: () => Promise<T>, show: (value: T) => void, failed?: (error: string) => void): Coalesced<Show> {
    let fetched = 0;
    let shown = 0;
    return coalesce(async () => {
      const asked = sessionNumber;
      const number = ++fetched;
      const current = () => asked === sessionNumber && isUnlocked();
      let value: T;
      try {
        value = await fetch();
      } catch (error) {
        // What is shown stays: a list that could not be read is not an empty one.
        return () => {
          if (current()) failed?.(errorText(error));
        };
      }
      return () => {
        if (number < shown || !current()) return;
        shown = number;
        show(value);
      };
    });
  }

  function fetchInto<T extends object>(
    what: string,
    fetch: () => Promise<T[]>,
    store: ValueStore<readonly T[]>,
    arrived?: (list: T[]) => void,
  ) {
    const list = () => fetch().then((reply) => (Array.isArray(reply) ? reply : Promise.reject("malformed reply")));
    // A list that keeps failing is told once, until it is read again.
    let failing = false;
    return fetchOf(
      list,
      (list: T[]) => {
        failing = false;
        // A list that brings nothing new keeps the one shown, and its readers are not rendered again.
        if (!sameList(store.get(), list)) store.set(list);
        arrived?.(list);
      },
      (error) => {
        if (!failing) tell(listFailureText(what, error));
        failing = true;
      },
    );
  }

  // Hears the first notes of the session's first list: taken by the next fetch of the list to start.
  let firstNotes: ((some: NoteSummary[]) => void) | null = null;
  const fetchNotes = () => {
    const hear = firstNotes ?? undefined;
    firstNotes = null;
    return api.listNotes(null, hear);
  };
  const refreshNotes = fetchInto("notes", fetchNotes, notes, (list) => {
    notesLoaded.set(true);
    notesArriving.set(null);
    const state = tabs.get();
    const filled = fillTitles(state.tabs, list);
    if (filled !== state.tabs) setTabs({ ...state, tabs: filled });
  });
  const refreshFolders = fetchInto("folders", () => api.listFolders(), folders);
  const refreshTags = fetchInto("tags", () => api.listTags(), tags);

  // A reload of the shown note takes no part in the order of opening notes: a note
  // being opened meanwhile must not give way to the one it replaces.
  const reloadCurrent = fetchOf(
    async () => {
      const id = current.get()?.id ?? "";
      return id === "" ? null : await api.loadNote(id);
    },
    (note) => {
      if (note && current.get()?.id === note.id) current.set(note);
    },
  );

  /** Loads a note to show it, unless another was asked for since; a failure is told, not hidden. */
  function loadToShow(id: string, show: (note: NoteFull) => void) {
    const asked = ++loadNumber;
    const session = sessionNumber;
    const stillAsked = () => asked === loadNumber && session === sessionNumber && isUnlocked();
    api.loadNote(id).then(
      (note) => stillAsked() && show(note),
      (error: unknown) => stillAsked() && tell(openFailureText(errorText(error))),
    );
  }

  function showNote(id: string) {
    loadToShow(id, (note) => current.set(note));
  }

  /** The active tab decides the note shown. */
  function showActiveTab() {
    if (!isUnlocked()) return;
    const state = tabs.get();
    const active = activeTab(state);
    if (state.activeKey === null) {
      loadNumber++;
      current.set(null);
    } else if (active?.id === "") {
      // A draft keeps no note of its own: it gets a fresh one for the scope.
      const shown = current.get();
      if (!(shown && shown.id === "")) current.set(draftFor(scope.get()));
    } else if (active && current.get()?.id !== active.id) {
      showNote(active.id);
    }
  }

  function setTabs(next: TabsState) {
    const before = tabs.get();
    if (next === before) return;
    tabs.set(next);
    writeStoredTabs(next.tabs);
    writeActiveTabKey(next.activeKey);
    if (next.activeKey !== before.activeKey || activeTab(next)?.id !== activeTab(before)?.id) showActiveTab();
  }

  const fetches: Record<Change, Coalesced<Show>> = {
    notes: refreshNotes,
    folders: refreshFolders,
    tags: refreshTags,
    current: reloadCurrent,
  };
  function startFetches(what: readonly Change[], how: "run" | "join"): Promise<Show | undefined>[] {
    return what.map((change) => {
      const fetch = fetches[change];
      // Whoever started a fetch shows its reply, with the lists it asked for beside it.
      if (how === "join" && fetch.busy()) return fetch.join().then(() => undefined);
      return fetch.run();
    });
  }
  function showTogether(fetching: Promise<Show | undefined>[]): Promise<void> {
    return Promise.all(fetching).then((shows) => {
      for (const show of shows) show?.();
    });
  }
  function fetchAll(what: readonly Change[], how: "run" | "join"): Promise<void> {
    if (!isUnlocked()) return Promise.resolve();
    return showTogether(startFetches(what, how));
  }
  const changed = (what: readonly Change[]) => fetchAll(what, "run");

  async function lookUpVaultName() {
    const asked = sessionNumber;
    try {
      const id = await api.vaultsCurrent();
      if (id === null) return;
      const entry = (await api.vaultsList()).find((vault) => vault.id === id);
      if (entry && asked === sessionNumber && isUnlocked()) session.set({ ...session.get(), vaultName: entry.name });
    } catch {
      // no name shown
    }
  }

  const openNote = (id: string) => leaveNote(() => showOpenedNote(id));
  function showOpenedNote(id: string) {
    graphShown.set(false);
    if (tabs.get().tabs.some((tab) => tab.id === id)) {
      setTabs(openNoteTab(tabs.get(), id, ""));
      return;
    }
    loadToShow(id, (note) => {
      current.set(note);
      setTabs(openNoteTab(tabs.get(), note.id, note.title || UNTITLED));
    });
  }

  function showDailyNote() {
    api
      .getOrCreateDailyNote()
      .then((note) => {
        const known = tabs.get().tabs.some((tab) => tab.id === note.id);
        loadNumber++;
        current.set(note);
        setTabs(openNoteTab(tabs.get(), note.id, note.title || "Today"));
        if (!known) void changed(EVERYTHING);
      })
      .catch((error: unknown) => console.error("daily note failed", error));
  }

  return {
    session,
    scope,
    tabs,
    current,
    notes,
    notesLoaded,
    notesArriving,
    folders,
    tags,
    graphShown,

    unlocked(vaultId) {
      if (isUnlocked()) return;
      // Tabs belong to the vault they were opened in: the ids of another vault's notes find nothing here.
      const tabsVault = readTabsVault();
      if (tabsVault !== null && tabsVault !== vaultId) {
        current.set(null);
        setTabs({ tabs: [], activeKey: null, recentlyClosed: [] });
      }
      writeTabsVault(vaultId);
      sessionNumber++;
      session.set({ unlocked: true, vaultName: null });
      // The core answers one command at a time. The note list goes before the tag counts: the
      // first read of a vault decrypts the index both read, and the note list's long reply can then
      // travel while the counts are made from pages already read. The three are shown together, but
      // a long note list's first notes are drawn as soon as they are parsed, in the folders they
      // belong to: the tree's first screen need not wait for the rest of the list.
      const asked = sessionNumber;
      let foldersFetched: Promise<Show | undefined> = Promise.resolve(undefined);
      firstNotes = (some) => {
        void foldersFetched.then((showFolders) => {
          if (asked !== sessionNumber || !isUnlocked() || notesLoaded.get()) return;
          showFolders?.();
          notesArriving.set(some);
        });
      };
      const fetching = startFetches(["folders", "notes", "tags"], "run");
      foldersFetched = fetching[0]!;
      void showTogether(fetching);
      void lookUpVaultName();
      showActiveTab();
    },

    async lock() {
      try {
        await api.lockVault();
      } catch {
        return false;
      }
      sessionNumber++;
      loadNumber++;
      session.set({ unlocked: false, vaultName: null });
      current.set(null);
      notes.set([]);
      notesLoaded.set(false);
      notesArriving.set(null);
      firstNotes = null;
      folders.set([]);
      tags.set([]);
      graphShown.set(false);
      return true;
    },

    changed,
    freshen: (what) => fetchAll(what, "join"),

    setScope(next) {
      scope.set(next);
    },

    newNote() {
      leaveNote(() => {
        current.set(draftFor(scope.get()));
        setTabs(addDraftTab(tabs.get(), draftKey(now())));
      });
    },

    newFromTemplate(template) {
      leaveNote(() => {
        const draft = draftFor(scope.get());
        current.set({ ...draft, body: template.body, tags: [...draft.tags, ...template.tags] });
        setTabs(addDraftTab(tabs.get(), draftKey(now()), template.name === "Blank" ? "New note" : template.name));
      });
    },

    openNote,

    showGraph(shown) {
      if (shown) leaveNote(() => graphShown.set(true));
      else graphShown.set(false);
    },

    dailyNote() {
      leaveNote(showDailyNote);
    },

    noteSaved(note, draftToken, stillShown) {
      if (stillShown) {
        // Only the note or draft still shown takes the stored note; a load of
        // another note already under way (a tab reopened, say) goes on.
        const shown = current.get();
        if (shown && (shown.id === note.id || shown.id === "")) current.set(note);
        setTabs(tabNoteSaved(tabs.get(), note.id, note.title));
      } else {
        // A flushed save of a draft the user has left: its tab takes the stored note.
        const state = tabs.get();
        setTabs({
          ...state,
          tabs: state.tabs.map((tab) =>
            tab.key === draftToken && tab.id === "" ? { key: note.id, id: note.id, title: note.title || UNTITLED } : tab,
          ),
        });
      }
      void changed(AFTER_SAVE);
    },

    noteDeleted() {
      const state = tabs.get();
      if (state.activeKey !== null) setTabs(closeTab(state, state.activeKey));
      void changed(EVERYTHING);
    },

    notesDeleted(ids) {
      setTabs(closeTabsOfNotes(tabs.get(), ids));
      void changed(EVERYTHING);
    },

    activateTab(key) {
      if (key === tabs.get().activeKey) return;
      leaveNote(() => setTabs({ ...tabs.get(), activeKey: key }));
    },

    closeTab(key) {
      const close = () => setTabs(closeTab(tabs.get(), key));
      if (key === tabs.get().activeKey) leaveNote(close);
      else close();
    },

    closeAllTabs() {
      leaveNote(() => setTabs({ ...tabs.get(), tabs: [], activeKey: null }));
    },

    moveTab(from, to) {
      const state = tabs.get();
      setTabs({ ...state, tabs: moveTab(state.tabs, from, to) });
    },

    reopenClosedTab() {
      leaveNote(() => {
        const { state, id } = popRecentlyClosed(tabs.get());
        if (id === null) return;
        setTabs(state);
        showOpenedNote(id);
      });
    },
  };
}
