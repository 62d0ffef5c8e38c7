// Which columns and modes the unlocked layout shows. Kept outside the layout so
// that locking and unlocking again finds them as they were; three of them persist.
import { KEYS, readShowSidebar, readShowStatusbar, readTypewriter, writeFlag } from "./storage";
import { createValueStore, type ValueStore } from "./valueStore";

export interface Panes {
  sidebar: boolean;
  notelist: boolean;
  statusbar: boolean;
  focus: boolean;
  typewriter: boolean;
  inspector: boolean;
}

export type PaneName = keyof Panes;

const STORED: Partial<Record<PaneName, string>> = {
  sidebar: KEYS.showSidebar,
  statusbar: KEYS.showStatusbar,
  typewriter: KEYS.typewriter,
};

export interface PanesStore extends ValueStore<Panes> {
  show(name: PaneName, on: boolean): void;
  toggle(name: PaneName): void;
}

export function createPanes(): PanesStore {
  const store = createValueStore<Panes>({
    sidebar: readShowSidebar(),
    notelist: false,
    statusbar: readShowStatusbar(),
    focus: false,
    typewriter: readTypewriter(),
    inspector: false,
  });
  const show = (name: PaneName, on: boolean) => {
    if (store.get()[name] === on) return;
    store.set({ ...store.get(), [name]: on });
    const key = STORED[name];
    if (key) writeFlag(key, on);
  };
  return { ...store, show, toggle: (name) => show(name, !store.get()[name]) };
}
